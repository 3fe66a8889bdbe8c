// What `cmake --install` gives a player, a musician and a game maker: every file in its
// place under any prefix (spaces in it, installed twice, DESTDIR), clean manual pages and
// menu entry, icons that are the fighter enlarged by whole factors, programs that find the
// installed library, and the installed game, started from /, playing its stage music, or
// naming its missing data and running on without it.
#include <gtest/gtest.h>

#include <cctype>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "tests/ci_requirements.h"
#include "tests/game/game_window_harness.h"

namespace {

namespace fs = std::filesystem;
using namespace gamewindow;

const char* const kGameData[] = {"zentimullo.drx", "zmend.drx", "mullo.wav", "mybom.wav", "bossbom.wav"};
const int kIconSizes[] = {16, 32, 48, 64, 128, 256};

std::string Quoted(const fs::path& p) { return "'" + p.string() + "'"; }

int Shell(const std::string& command) {
  const int status = std::system(command.c_str());
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// What a shell command writes on its standard output, byte for byte.
std::vector<uint8_t> CommandBytes(const std::string& command) {
  std::vector<uint8_t> out;
  if (FILE* p = popen(command.c_str(), "r")) {
    uint8_t buf[4096];
    for (size_t n; (n = fread(buf, 1, sizeof buf, p)) > 0;) out.insert(out.end(), buf, buf + n);
    pclose(p);
  }
  return out;
}

std::vector<uint8_t> Bytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Every file the install must hold, relative to the prefix.
std::vector<std::string> ExpectedFiles() {
  const std::string lib = INSTALL_LIBDIR;
  std::vector<std::string> files = {
      "bin/zentimullo",
      "bin/drx",
      lib + "/libnpdrx.so",
      lib + "/libnpdrx.so.0",
      lib + "/libnpdrx.so." NPDRX_VERSION,
      lib + "/pkgconfig/npdrx.pc",
      "share/applications/zentimullo.desktop",
      "share/man/man1/zentimullo.1.gz",
      "share/man/man1/drx.1.gz",
      "share/doc/zentimullo/README.md",
      "share/doc/zentimullo/drx-language.md",
      "share/doc/zentimullo/drb-format.md",
  };
  for (const char* name : kGameData) files.push_back(std::string("share/zentimullo/") + name);
  for (int size : kIconSizes) {
    const std::string s = std::to_string(size);
    files.push_back("share/icons/hicolor/" + s + "x" + s + "/apps/zentimullo.png");
  }
  const fs::path source = PROJECT_SOURCE_DIR;
  for (const auto& header : fs::directory_iterator(source / "include"))
    if (header.path().extension() == ".h") files.push_back("include/" + header.path().filename().string());
  if (fs::is_directory(source / "editors"))
    for (const auto& entry : fs::recursive_directory_iterator(source / "editors"))
      if (entry.is_regular_file()) {
        const std::string file = fs::relative(entry.path(), source / "editors").string();
        files.push_back("share/zentimullo/editors/" + file);
        if (file.rfind("vim/", 0) == 0) files.push_back("share/vim/vimfiles/" + file.substr(4));
      }
  return files;
}

class InstalledTree : public ::testing::Test {
 protected:
  void SetUp() override {
    scratch_ = fs::temp_directory_path() / ("zentimullo install " + std::to_string(getpid()));
    fs::remove_all(scratch_);
    fs::create_directories(scratch_);
    prefix_ = scratch_ / "a prefix";
    ASSERT_EQ(Install(prefix_, ""), 0) << Log();
  }
  void TearDown() override {
    Stop(game_);
    std::error_code ec;
    fs::remove_all(scratch_, ec);
  }

  int Install(const fs::path& prefix, const std::string& destdir) {
    const std::string env = destdir.empty() ? "" : "DESTDIR=" + Quoted(destdir) + " ";
    return Shell(env + "'" CMAKE_COMMAND "' --install '" PROJECT_BINARY_DIR "' --prefix " + Quoted(prefix) + " > " +
                 Quoted(scratch_ / "install.log") + " 2>&1");
  }
  std::string Log() {
    const std::vector<uint8_t> log = Bytes(scratch_ / "install.log");
    return std::string(log.begin(), log.end());
  }
  static std::vector<std::string> Missing(const fs::path& root) {
    std::vector<std::string> missing;
    for (const std::string& file : ExpectedFiles())
      if (!fs::exists(root / file)) missing.push_back(file);
    return missing;
  }

  fs::path scratch_, prefix_;
  pid_t game_ = -1;
};

TEST_F(InstalledTree, EveryFileUnderAnyPrefixTwiceAndWithDestdir) {
  EXPECT_EQ(Missing(prefix_), std::vector<std::string>{});
  ASSERT_EQ(Install(prefix_, ""), 0) << "installing over an install: " << Log();
  EXPECT_EQ(Missing(prefix_), std::vector<std::string>{});
  EXPECT_TRUE(fs::is_symlink(prefix_ / INSTALL_LIBDIR / "libnpdrx.so.0"));

  const fs::path stage = scratch_ / "stage root";
  ASSERT_EQ(Install("/opt/zenti mullo", stage.string()), 0) << Log();
  EXPECT_EQ(Missing(stage / "opt/zenti mullo"), std::vector<std::string>{});
  EXPECT_FALSE(fs::exists("/opt/zenti mullo")) << "DESTDIR is honoured";
}

// The PNG's width and height, from its header.
std::pair<int, int> PngSize(const std::vector<uint8_t>& png) {
  if (png.size() < 24) return {0, 0};
  auto be = [&](size_t at) { return int(png[at]) << 24 | int(png[at + 1]) << 16 | int(png[at + 2]) << 8 | int(png[at + 3]); };
  return {be(16), be(20)};
}

// Every relative link of the installed documents leads to an installed file.
TEST_F(InstalledTree, TheInstalledDocumentsLinksLeadToInstalledFiles) {
  const fs::path docs = prefix_ / "share/doc/zentimullo";
  int links = 0;
  for (const auto& entry : fs::directory_iterator(docs)) {
    if (entry.path().extension() != ".md") continue;
    const std::vector<uint8_t> bytes = Bytes(entry.path());
    const std::string text(bytes.begin(), bytes.end());
    for (size_t at = text.find("]("); at != std::string::npos; at = text.find("](", at + 2)) {
      const size_t end = text.find(')', at);
      std::string target = text.substr(at + 2, end - at - 2);
      if (target.find("://") != std::string::npos || target.rfind('#', 0) == 0 || target.empty()) continue;
      target = target.substr(0, target.find('#'));
      ++links;
      EXPECT_TRUE(fs::exists(docs / target)) << entry.path().filename() << " links to " << target;
    }
  }
  EXPECT_GT(links, 0);
}

TEST_F(InstalledTree, IconsAreTheFighterEnlargedByWholeFactors) {
  for (int size : kIconSizes) {
    const std::string s = std::to_string(size);
    const auto png = Bytes(prefix_ / ("share/icons/hicolor/" + s + "x" + s + "/apps/zentimullo.png"));
    EXPECT_EQ(PngSize(png), std::make_pair(size, size)) << s;
  }
  if (!OnPath("convert")) SKIP_OR_FAIL_IN_CI("ImageMagick's convert is not installed");
  // Sampled back down to 16 pixels, every size gives the 16-pixel icon exactly: each sprite
  // pixel became a whole square.  The sprite is a shape: opaque pixels and clear ones.
  const fs::path icons = prefix_ / "share/icons/hicolor";
  auto rgba = [&](int size, const std::string& sample) {
    const std::string s = std::to_string(size);
    return CommandBytes("convert " + Quoted(icons / (s + "x" + s + "/apps/zentimullo.png")) + sample + " rgba:-");
  };
  const std::vector<uint8_t> small = rgba(16, "");
  ASSERT_EQ(small.size(), 16u * 16u * 4u);
  size_t clear = 0, opaque = 0;
  for (size_t i = 3; i < small.size(); i += 4) {
    clear += small[i] == 0;
    opaque += small[i] == 255;
  }
  EXPECT_EQ(clear + opaque, 16u * 16u) << "the mask cuts pixels whole";
  EXPECT_GT(clear, 0u);
  EXPECT_GT(opaque, 16u);
  for (int size : {32, 128, 256}) EXPECT_EQ(rgba(size, " -sample 16x16"), small) << size;
}

TEST_F(InstalledTree, ManualPagesAndMenuEntryAreClean) {
  if (!OnPath("man") || !OnPath("desktop-file-validate"))
    SKIP_OR_FAIL_IN_CI("man (man-db) or desktop-file-validate (desktop-file-utils) is not installed");
  for (const char* page : {"zentimullo.1.gz", "drx.1.gz"}) {
    const fs::path file = prefix_ / "share/man/man1" / page;
    // As Debian's checks read a page: every groff warning printed, the text thrown away.
    const std::string warnings = Output("LC_ALL=C.UTF-8 MANROFFSEQ='' MANWIDTH=80 man --warnings -E UTF-8 -l -Tutf8 " +
                                        Quoted(file) + " 2>&1 >/dev/null");
    EXPECT_EQ(warnings, "") << page;
    const std::string text = Output("MANWIDTH=80 man -l " + Quoted(file) + " 2>/dev/null");
    EXPECT_NE(text.find("EXIT STATUS"), std::string::npos) << page;
    EXPECT_NE(text.find("ENVIRONMENT"), std::string::npos) << page;
  }
  const fs::path desktop = prefix_ / "share/applications/zentimullo.desktop";
  EXPECT_EQ(Output("desktop-file-validate " + Quoted(desktop) + " 2>&1"), "");
}

// The options a help text names: words that start with - or -- after a space or bracket.
std::set<std::string> OptionsIn(const std::string& text) {
  std::set<std::string> options;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '-' || (i > 0 && !std::strchr(" [(|,\t\n", text[i - 1]))) continue;
    size_t end = i;
    while (end < text.size() && (std::isalnum(static_cast<unsigned char>(text[end])) || text[end] == '-')) ++end;
    const std::string word = text.substr(i, end - i);
    if (word.find_first_not_of('-') != std::string::npos && std::isalpha(static_cast<unsigned char>(word.back())))
      options.insert(word);
    i = end;
  }
  return options;
}

TEST_F(InstalledTree, DrxManualPageNamesEveryCommandAndOption) {
  const fs::path drx = prefix_ / "bin/drx";
  const std::string overview = Output(Quoted(drx) + " --help");
  std::vector<std::string> commands;
  const size_t list = overview.find("commands:\n");
  ASSERT_NE(list, std::string::npos) << overview;
  for (size_t at = list + 10; at + 2 < overview.size() && overview.compare(at, 2, "  ") == 0;) {
    const size_t nameEnd = overview.find(' ', at + 2);
    commands.push_back(overview.substr(at + 2, nameEnd - at - 2));
    at = overview.find('\n', at) + 1;
  }
  ASSERT_GE(commands.size(), 5u) << overview;
  // The page's source, with roff's escaped hyphens made plain.
  const std::vector<uint8_t> source = Bytes(fs::path(PROJECT_SOURCE_DIR) / "packaging/man/drx.1");
  std::string page(source.begin(), source.end());
  for (size_t at; (at = page.find("\\-")) != std::string::npos;) page.replace(at, 2, "-");
  std::set<std::string> options = OptionsIn(overview);
  for (const std::string& command : commands) {
    // Each command has its entry under COMMANDS: .BI "NAME ARGUMENTS...".
    EXPECT_NE(page.find(".BI \"" + command + " "), std::string::npos) << "drx " << command << " is not in drx.1";
    const std::set<std::string> own = OptionsIn(Output(Quoted(drx) + " " + command + " --help 2>&1"));
    options.insert(own.begin(), own.end());
  }
  for (const std::string& option : options) EXPECT_NE(page.find(option), std::string::npos) << option << " is not in drx.1";
}

TEST_F(InstalledTree, ProgramsFindTheInstalledLibraryFromAnywhere) {
  const fs::path drx = prefix_ / "bin/drx";
  const std::string resolved = Output("env -u LD_LIBRARY_PATH ldd " + Quoted(drx));
  EXPECT_NE(resolved.find((prefix_ / "bin/../" INSTALL_LIBDIR "/libnpdrx.so.0").string()), std::string::npos)
      << resolved;
  EXPECT_EQ(Output("env -u LD_LIBRARY_PATH ldd " + Quoted(prefix_ / "bin/zentimullo")).find(PROJECT_BINARY_DIR),
            std::string::npos)
      << "the installed game must not reach back into the build tree";
  const fs::path wav = scratch_ / "stage music.wav";
  ASSERT_EQ(Shell("cd / && env -u LD_LIBRARY_PATH " + Quoted(drx) + " render " +
                  Quoted(prefix_ / "share/zentimullo/zentimullo.drx") + " " + Quoted(wav) + " --seconds 1"),
            0);
  EXPECT_GT(fs::file_size(wav), 44100u * 4u);
}

class InstalledGame : public InstalledTree {
 protected:
  void SetUp() override {
    InstalledTree::SetUp();
    if (HasFatalFailure()) return;
    if (!OnPath("Xvfb") || !OnPath("xwininfo") || !OnPath("xdotool"))
      SKIP_OR_FAIL_IN_CI("Xvfb, xwininfo or xdotool is not installed");
    ASSERT_TRUE(xvfb_.Start()) << "Xvfb did not start";
    runtime_ = scratch_ / "runtime";
    fs::create_directories(runtime_);
    fs::permissions(runtime_, fs::perms::owner_all, fs::perm_options::replace);
    env_ = xvfb_.GameEnvironment(runtime_);
    // SDL's disk driver writes what the devices play into a file, at the pace of playing.
    env_.insert(env_.end(), {"SDL_AUDIODRIVER=disk", "SDL_DISKAUDIOFILE=" + (scratch_ / "played.raw").string(),
                             "ZENTIMULLO_DATA=", "LD_LIBRARY_PATH="});
  }
  void StartGame() {
    game_ = Spawn({(prefix_ / "bin/zentimullo").string()}, env_, "/", scratch_ / "stderr.txt");
    ASSERT_NE(xvfb_.WindowLine(60), "") << "no window appeared; the game said: " << Said();
  }
  std::string Said() {
    const std::vector<uint8_t> said = Bytes(scratch_ / "stderr.txt");
    return std::string(said.begin(), said.end());
  }
  // Presses Z (past the start-up picture, then Start) until `done` or 60 s have passed.
  template <typename Done>
  bool PressFireUntil(Done done) {
    const auto end = Clock::now() + std::chrono::seconds(60);
    while (Clock::now() < end) {
      if (done()) return true;
      xvfb_.PressKey("z");
      std::this_thread::sleep_for(std::chrono::milliseconds(400));
    }
    return done();
  }
  // Sample frames of the played file that are not silence.
  size_t SoundingFrames() {
    const std::vector<uint8_t> bytes = Bytes(scratch_ / "played.raw");
    size_t sounding = 0;
    for (size_t i = 0; i + 4 <= bytes.size(); i += 4)
      sounding += (bytes[i] | bytes[i + 1] | bytes[i + 2] | bytes[i + 3]) != 0;
    return sounding;
  }
  void CloseCleanly() {
    kill(game_, SIGTERM);
    EXPECT_EQ(WaitExit(game_, 30), 0) << Said();
    game_ = -1;
  }

  Xvfb xvfb_;
  fs::path runtime_;
  std::vector<std::string> env_;
};

TEST_F(InstalledGame, StartedFromRootPlaysTheStageMusic) {
  StartGame();
  // Both sound devices write the file; the music's device opens later, so its samples
  // overwrite the effects device's silence.  A second of sound is the stage music.
  EXPECT_TRUE(PressFireUntil([&] { return SoundingFrames() > 44100; }))
      << "no music was played; the game said: " << Said();
  if (OnPath("import")) xvfb_.Screenshot(scratch_ / "stage.png");
  CloseCleanly();
  EXPECT_EQ(Said().find("cannot read"), std::string::npos) << Said();
}

TEST_F(InstalledGame, StartedFromRootPlaysItsSoundEffects) {
  // The music plays on the library's virtual device, so what the file holds is the sound
  // effects alone: the enemy volleys' wave file, opened from the installed data.
  env_.push_back("NPDRX_AUDIO=virtual");
  StartGame();
  EXPECT_TRUE(PressFireUntil([&] { return SoundingFrames() > 1000; }))
      << "no sound effect was played; the game said: " << Said();
  CloseCleanly();
}

TEST_F(InstalledGame, WithoutItsDataNamesWhatIsMissingAndRunsOn) {
  fs::remove_all(prefix_ / "share/zentimullo");
  StartGame();
  const std::string share = (prefix_ / "share/zentimullo").string();
  // Named at start-up; then past the start-up picture into a stage, where the missing song
  // is asked for again (and named no more) and the fighter fires.
  auto named = [&] { return Said().find("bossbom.wav") != std::string::npos; };
  ASSERT_TRUE(PressFireUntil(named)) << Said();
  for (int i = 0; i < 5; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(700));
    xvfb_.PressKey("z");
  }
  EXPECT_NE(xvfb_.WindowLine(1), "") << "the game runs on";
  CloseCleanly();
  const std::string said = Said();
  for (const char* name : kGameData) {
    const std::string quoted = std::string(" ") + name + ";";
    const size_t first = said.find(quoted);
    EXPECT_NE(first, std::string::npos) << name << " is not named in: " << said;
    EXPECT_EQ(first, said.rfind(quoted)) << name << " is named more than once in: " << said;
  }
  EXPECT_NE(said.find(share), std::string::npos) << "where it looked: " << said;
}

}  // namespace
