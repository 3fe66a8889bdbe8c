// The plug-in installed by `cmake --install` under a user's prefix: GStreamer finds it
// there through GST_PLUGIN_PATH (as the README tells), it finds the library installed
// beside it without LD_LIBRARY_PATH, and it plays.
#include <gtest/gtest.h>

#include "tests/ci_requirements.h"
#include "tests/gstreamer/gst_test_env.h"

namespace {

using namespace gsttest;

TEST(GstInstalledPlugin, GstInspectFindsItUnderAUserPrefixAndItPlays) {
  if (Shell("command -v gst-inspect-1.0 && command -v gst-launch-1.0").status != 0)
    SKIP_OR_FAIL_IN_CI("gst-inspect-1.0 or gst-launch-1.0 is missing");
  Scratch scratch("gst installed");
  // The space makes any path left unquoted split into two shell words.
  const fs::path prefix = scratch / "home prefix";
  const Ran install = Shell(Quoted(CMAKE_COMMAND) + " --install " + Quoted(PROJECT_BINARY_DIR) + " --prefix " +
                            Quoted(prefix));
  ASSERT_EQ(install.status, 0) << install.output;
  const fs::path plugins = prefix / INSTALLED_PLUGIN_DIR, plugin = plugins / "libgstdrx.so";
  ASSERT_TRUE(fs::exists(plugin)) << install.output;

  const std::string installed = GstTool(GstEnvironment(plugins, scratch / "registry.bin"));
  const Ran inspect = Shell(installed + "gst-inspect-1.0 drxdec");
  ASSERT_EQ(inspect.status, 0) << inspect.output;
  // The whole path up to the line's end must match, since another installed copy could also
  // provide drxdec.
  EXPECT_NE(inspect.output.find("Filename                 " + plugin.string() + "\n"), std::string::npos)
      << inspect.output;

  const Ran libraries = Shell("env -u LD_LIBRARY_PATH ldd " + Quoted(plugin));
  const std::string arrow = "libnpdrx.so.0 => ";
  // If the arrow is absent, from is npos, the second search also yields npos, and the one
  // assertion below covers both.
  const size_t from = libraries.output.find(arrow), to = libraries.output.find(" (0x", from);
  ASSERT_NE(to, std::string::npos) << libraries.output;
  const fs::path resolved = libraries.output.substr(from + arrow.size(), to - from - arrow.size());
  // Both sides are normalised because the loader may report the same file through ".." or symbolic
  // links.
  EXPECT_EQ(fs::weakly_canonical(resolved), fs::weakly_canonical(prefix / INSTALL_LIBDIR / "libnpdrx.so.0"))
      << libraries.output;

  const fs::path song = scratch / "ending.drx", played = scratch / "played.raw";
  WriteBytes(song, kEndingSong);
  // Naming no decoder makes decodebin pick one from the registered plug-ins by the file's type.
  const Ran play = Shell(installed + "gst-launch-1.0 -q filesrc location=\"" + song.string() +
                         "\" ! decodebin ! filesink location=\"" + played.string() + "\"");
  ASSERT_EQ(play.status, 0) << play.output;
  EXPECT_GT(fs::file_size(played), 44100u) << "a second of samples or more";
}

}  // namespace
