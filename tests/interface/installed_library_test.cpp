// Installs the library into a scratch prefix, builds a small C program against the
// installed header and library through pkg-config, and plays a song with it on SDL's disk
// driver: what another program gets from `cmake --install`.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

// One channel: volume 15, a looping note.  Written byte by byte so the program needs
// nothing but the public header.
const char* kProgram = R"(#define _DEFAULT_SOURCE
#include <npdrx.h>
#include <unistd.h>

static const unsigned char song[] = {
  'M','e','l','o','d','r','a','x','o','t','r','o','n',0, 0,85, 0,0, 0,1,
  0,0,0,32, 0,0,0,6, 0,0,0,38,
  0x81,15, 0xE0, 60,24, 0xFF,
  0,0, 0,0};

int main(void) {
  if (!DRGL_Init(0)) return 3;
  if (DRGL_PlayMusicBuffer(song, (int32_t)sizeof song) != 1) return 4;
  usleep(600000);
  DRGL_StopMusic();
  DRGL_Trash();
  DRGL_Trash();
  return 0;
}
)";

int Shell(const std::string& command) {
  int status = std::system(command.c_str());
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(InstalledLibrary, CProgramBuildsWithPkgConfigAndPlays) {
  if (std::string(NPDRX_SANITIZE).size()) GTEST_SKIP() << "a sanitized library cannot load into a plain C program";
  const fs::path scratch = fs::temp_directory_path() / ("npdrx_install_" + std::to_string(getpid()));
  fs::remove_all(scratch);
  fs::create_directories(scratch);
  const std::string prefix = (scratch / "prefix").string();
  ASSERT_EQ(Shell(std::string("\"") + CMAKE_COMMAND + "\" --install \"" + PROJECT_BINARY_DIR + "\" --component npdrx --prefix \"" + prefix +
                "\" > \"" + (scratch / "install.log").string() + "\" 2>&1"),
            0);
  ASSERT_TRUE(fs::exists(prefix + "/include/npdrx.h"));
  std::string libdir;
  for (const char* d : {"/lib", "/lib64", "/lib/x86_64-linux-gnu"})
    if (fs::exists(prefix + d + "/pkgconfig/npdrx.pc")) libdir = prefix + d;
  ASSERT_FALSE(libdir.empty());

  const std::string source = (scratch / "play.c").string();
  std::ofstream(source) << kProgram;
  const std::string program = (scratch / "play").string();
  ASSERT_EQ(Shell("cc -std=c99 -Wall -Werror -o \"" + program + "\" \"" + source + "\" $(PKG_CONFIG_PATH=\"" + libdir +
                "/pkgconfig\" pkg-config --cflags --libs npdrx) -Wl,-rpath,\"" + libdir + "\""),
            0);

  const std::string raw = (scratch / "out.raw").string();
  ASSERT_EQ(Shell("SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE=\"" + raw + "\" \"" + program + "\" 2>/dev/null"), 0);
  std::ifstream in(raw, std::ios::binary);
  const std::vector<char> played{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  EXPECT_GT(played.size(), 24576u);
  size_t nonzero = 0;
  for (char c : played) nonzero += c != 0;
  EXPECT_GT(nonzero, played.size() / 4);  // the note is heard, not just the silent first pass
  fs::remove_all(scratch);
}

}  // namespace
