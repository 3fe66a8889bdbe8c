// The song types as the desktop sees them after `cmake --install`: xdg-mime names DRB and
// DRX files by their names and, without one, by their bytes, on a desktop (GIO) and off
// one (the shared MIME database read by `mimetype`); drx play is the handler they open
// with; each type has its icons.
#include <gtest/gtest.h>

#include <string>

#include "tests/ci_requirements.h"
#include "tests/shell_run.h"

namespace {

using namespace shellrun;

const int kIconSizes[] = {16, 32, 48, 64, 128, 256};

class SongTypes : public ::testing::Test {
 protected:
  void SetUp() override {
    const Ran install = Shell(Quoted(CMAKE_COMMAND) + " --install " + Quoted(PROJECT_BINARY_DIR) + " --prefix " +
                              Quoted(prefix_));
    ASSERT_EQ(install.status, 0) << install.output;
    fs::create_directories(scratch_ / "empty-home");
  }
  // A command with this prefix's data first and no user data, on the desktop named (none: "").
  std::string Desktop(const std::string& desktop) const {
    return "env -u XDG_CURRENT_DESKTOP XDG_DATA_DIRS=" + Quoted((prefix_ / "share").string() + ":/usr/share") +
           " XDG_DATA_HOME=" + Quoted(scratch_ / "empty-home") +
           (desktop.empty() ? "" : " XDG_CURRENT_DESKTOP=" + desktop) + " ";
  }
  // No spaces: xdg-mime's search for a default handler splits its folders at blanks.
  Scratch scratch_{"song-types"};
  fs::path prefix_ = scratch_ / "prefix";
};

TEST_F(SongTypes, XdgMimeNamesSongsByNameAndByBytes) {
  if (Shell("command -v xdg-mime && command -v mimetype && command -v gio").status != 0)
    SKIP_OR_FAIL_IN_CI("xdg-mime (xdg-utils), mimetype (libfile-mimeinfo-perl) or gio (libglib2.0-bin) is missing");
  const fs::path source = fs::path(PROJECT_SOURCE_DIR) / "game/assets/zentimullo.drx";
  const Ran compiled = Shell(Quoted(DRX_PATH) + " compile " + Quoted(source) + " -o " + Quoted(scratch_ / "x.drb"));
  ASSERT_EQ(compiled.status, 0) << compiled.output;
  fs::copy_file(scratch_ / "x.drb", scratch_ / "compiled song");
  fs::copy_file(source, scratch_ / "x.drx");
  fs::copy_file(source, scratch_ / "song text");
  WriteBytes(scratch_ / "notes.txt", "Songs begin with #TITLE and #CHANNEL lines.\n");
  WriteBytes(scratch_ / "small song", "#TITLE <x>\n#CHANNEL 1\n#A c\n");
  WriteBytes(scratch_ / "notes", "Songs begin with #TITLE and #CHANNEL lines.\n");
  const struct {
    const char* file;
    const char* type;
  } cases[] = {
      {"x.drb", "audio/x-drb"},
      {"x.drx", "audio/x-drx"},
      {"compiled song", "audio/x-drb"},  // the magic
      {"song text", "audio/x-drx"},      // a header after a comment
      {"notes.txt", "text/plain"},
      {"small song", "audio/x-drx"},  // begins with its header
      {"notes", "text/plain"},        // mentions the words, is no song
  };
  for (const char* desktop : {"", "GNOME"}) {
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(c.file) + (*desktop ? " on GNOME" : " with no desktop"));
      const Ran query = Shell(Desktop(desktop) + "xdg-mime query filetype " + Quoted(scratch_ / c.file));
      EXPECT_EQ(query.output, std::string(c.type) + "\n");
    }
  }
  for (const char* type : {"audio/x-drb", "audio/x-drx"})
    EXPECT_EQ(Shell(Desktop("") + "xdg-mime query default " + type).output, "drx-play.desktop\n") << type;
}

TEST_F(SongTypes, PlayerEntryAndIconsAreInPlace) {
  if (Shell("command -v desktop-file-validate").status != 0)
    SKIP_OR_FAIL_IN_CI("desktop-file-validate (desktop-file-utils) is missing");
  const fs::path entry = prefix_ / "share/applications/drx-play.desktop";
  const Ran valid = Shell("desktop-file-validate " + Quoted(entry));
  EXPECT_EQ(valid.status, 0);
  EXPECT_EQ(valid.output, "");
  const std::vector<uint8_t> bytes = Bytes(entry);
  const std::string text(bytes.begin(), bytes.end());
  EXPECT_NE(text.find("\nMimeType=audio/x-drb;audio/x-drx;\n"), std::string::npos) << text;
  EXPECT_NE(text.find("\nExec=drx play %f\n"), std::string::npos) << text;
  for (const char* type : {"drb", "drx"})
    for (int size : kIconSizes) {
      const std::string s = std::to_string(size);
      const std::vector<uint8_t> png =
          Bytes(prefix_ / ("share/icons/hicolor/" + s + "x" + s + "/mimetypes/audio-x-" + type + ".png"));
      ASSERT_GE(png.size(), 24u) << type << " " << s;
      auto be = [&](size_t at) { return int(png[at]) << 24 | int(png[at + 1]) << 16 | int(png[at + 2]) << 8 | int(png[at + 3]); };
      EXPECT_EQ(be(16), size);
      EXPECT_EQ(be(20), size);
    }
}

}  // namespace
