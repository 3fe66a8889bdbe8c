// drx under faults: every file it writes appears only when complete (a stop signal or a
// failed write leaves the old file as it was), a stop signal ends a write that a stalled
// reader blocks, an output that is the input is refused, closed standard descriptors and
// a full standard output are handled, a render of a song's own length that would be
// longer than an hour is refused, and the song that asks for the most work the format
// allows (fuzz/hostile_songs.h) is described and rendered in a moment.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <csignal>

#include "fuzz/hostile_songs.h"
#include "tests/drx/drx_process.h"

namespace drx::testing {
namespace {

using std::chrono::seconds;

constexpr const char* kLooping =
    "#TITLE <loops>\n#CHANNEL 2\n#A t120 v15 o4 l4 c $ d e\n#B t120 v12 o3 l4 $ g\n";
// Nine thousand whole notes: nearly nine hours of song in a few bytes.
constexpr const char* kTinyButLong = "#TITLE <t>\n#CHANNEL 1\n#A l1 [9999 c ]\n";
// A bound on a run that should end at once; it only fails a run that hangs.
constexpr auto kPrompt = seconds(20);

class DrxOutput : public ::testing::Test {
 protected:
  fs::path Song(const std::string& name, const std::string& text) {
    WriteText(dir_ / name, text);
    return dir_ / name;
  }
  // Waits until drx has written more than a header into the hidden part of `name`.
  bool WaitForPart(const std::string& name) {
    const auto end = std::chrono::steady_clock::now() + seconds(30);
    while (PartWritten(dir_.path(), name) <= 44)
      if (std::chrono::steady_clock::now() > end) return false;
      else std::this_thread::sleep_for(std::chrono::milliseconds(5));
    return true;
  }
  ScratchDir dir_;
};

struct StopCase {
  int signal;
  int status;
};
constexpr StopCase kStops[] = {{SIGINT, 130}, {SIGTERM, 143}, {SIGHUP, 129}, {SIGPIPE, 141}};

// A signal in the middle of a render: the status tells which, the file that was there
// before is untouched and no part is left behind.
TEST_F(DrxOutput, AStopSignalLeavesTheOldFileAsItWas) {
  const fs::path song = Song("loops.drx", kLooping);
  for (const StopCase& c : kStops) {
    SCOPED_TRACE(strsignal(c.signal));
    WriteText(dir_ / "out.wav", "the old file");
    DrxProcess render(dir_.path(), {"render", song.string(), (dir_ / "out.wav").string(), "--seconds", "21600"});
    ASSERT_TRUE(WaitForPart("out.wav")) << render.Err();
    render.Signal(c.signal);
    EXPECT_EQ(render.Wait(kPrompt), c.status) << render.Err();
    EXPECT_EQ(ReadText(dir_ / "out.wav"), "the old file");
    EXPECT_EQ(PartWritten(dir_.path(), "out.wav"), -1);
  }
}

// Nobody reads: a pipe whose reader stalls, a FIFO nobody opened.  Each signal still ends
// drx at once.
TEST_F(DrxOutput, AStopSignalEndsAWriteThatNoReaderTakes) {
  const fs::path song = Song("loops.drx", kLooping);
  const fs::path fifo = dir_ / "fifo";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  for (const bool toFifo : {false, true}) {
    for (const StopCase& c : kStops) {
      SCOPED_TRACE(std::string(toFifo ? "FIFO, " : "pipe, ") + strsignal(c.signal));
      int stalled[2];
      ASSERT_EQ(pipe(stalled), 0);
      const std::string out = toFifo ? fifo.string() : "/dev/stdout";
      DrxProcess render(dir_.path(), {"render", song.string(), out, "--seconds", "600"}, {},
                        [&] { dup2(stalled[1], STDOUT_FILENO); });
      close(stalled[1]);
      // Once its handlers are in, long enough for the pipe to fill (64 KiB: a third of a
      // second of sound) or for the open of the FIFO to be waiting.
      ASSERT_TRUE(render.WaitForHandler(c.signal, seconds(30))) << render.Err();
      std::this_thread::sleep_for(std::chrono::milliseconds(300));
      render.Signal(c.signal);
      const auto sent = std::chrono::steady_clock::now();
      EXPECT_EQ(render.Wait(kPrompt), c.status) << render.Err();
      EXPECT_LT(std::chrono::steady_clock::now() - sent, kPrompt);
      close(stalled[0]);
    }
  }
}

// A write that fails half-way (the file size limit stands in for a full disk) is reported
// and leaves the old file; a full standard output is a write error, never success.
TEST_F(DrxOutput, AFailedWriteIsReportedAndLeavesTheOldFile) {
  const fs::path song = Song("loops.drx", kLooping);
  WriteText(dir_ / "out.wav", "the old file");
  WriteText(dir_ / "out.drb", "the old image");
  auto limited = [] {
    signal(SIGXFSZ, SIG_IGN);
    const rlimit most{1000, 1000};
    setrlimit(RLIMIT_FSIZE, &most);
  };
  struct Case {
    std::vector<std::string> args;
    const char* old;
  } const cases[] = {
      {{"render", song.string(), (dir_ / "out.wav").string(), "--seconds", "5"}, "out.wav"},
      {{"compile", Song("big.drx", "#TITLE <big>\n#CHANNEL 1\n#A " + std::string(3000, 'c') + "\n").string(), "-o",
        (dir_ / "out.drb").string()},
       "out.drb"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args[0]);
    const std::string before = ReadText(dir_ / c.old);
    DrxProcess p(dir_.path(), c.args, {}, limited);
    EXPECT_EQ(p.Wait(kPrompt), 1) << p.Err();
    EXPECT_NE(p.Err().find("cannot write: File too large"), std::string::npos) << p.Err();
    EXPECT_EQ(ReadText(dir_ / c.old), before);
    EXPECT_EQ(PartWritten(dir_.path(), c.old), -1);
  }

  if (!fs::is_character_file("/dev/full")) GTEST_SKIP() << "no /dev/full";
  const auto full = [] {
    const int fd = open("/dev/full", O_WRONLY);
    dup2(fd, STDOUT_FILENO);
  };
  const std::vector<std::string> printing[] = {
      {"info", song.string()}, {"--version"}, {"help"}, {"render", "--help"}};
  for (const std::vector<std::string>& args : printing) {
    SCOPED_TRACE(args[0]);
    DrxProcess p(dir_.path(), args, {}, full);
    EXPECT_EQ(p.Wait(kPrompt), 1);
    EXPECT_NE(p.Err().find("drx: write error: No space left on device"), std::string::npos) << p.Err();
  }
}

// The output named as the song itself, through a symlink or a hard link too, is refused
// by every command that writes, and the song stays as it was.
TEST_F(DrxOutput, NoCommandWritesOverItsInput) {
  const fs::path song = Song("loops.drx", kLooping);
  fs::create_symlink(song, dir_ / "link.drx");
  fs::create_hard_link(song, dir_ / "hard.drx");
  for (const char* out : {"loops.drx", "link.drx", "hard.drx"}) {
    const std::string target = (dir_ / out).string();
    for (const std::vector<std::string>& args : {std::vector<std::string>{"render", song.string(), target},
                                                 std::vector<std::string>{"compile", song.string(), "-o", target}}) {
      SCOPED_TRACE(args[0] + " to " + out);
      std::string err;
      EXPECT_EQ(RunDrx(dir_.path(), args, nullptr, &err), 1);
      EXPECT_NE(err.find("is the song itself"), std::string::npos) << err;
      EXPECT_EQ(ReadText(song), kLooping);
    }
  }
  EXPECT_TRUE(fs::is_symlink(dir_ / "link.drx"));
  // Writing through a symlink to another file replaces that file; the link stays.
  WriteText(dir_ / "old.wav", "old");
  fs::create_symlink(dir_ / "old.wav", dir_ / "link.wav");
  ASSERT_EQ(RunDrx(dir_.path(), {"render", song.string(), (dir_ / "link.wav").string(), "--seconds", "1"}), 0);
  EXPECT_TRUE(fs::is_symlink(dir_ / "link.wav"));
  EXPECT_EQ(fs::file_size(dir_ / "old.wav"), 44u + 44100 * 4);
}

// With standard output, input or error closed, no file drx opens takes their place: a
// render to /dev/stdout goes nowhere and ends, instead of filling its own wake-up pipe.
TEST_F(DrxOutput, ClosedStandardDescriptorsAreNotReused) {
  const fs::path song = Song("loops.drx", kLooping);
  for (const int fd : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO}) {
    SCOPED_TRACE(fd);
    DrxProcess p(dir_.path(), {"render", song.string(), "/dev/stdout", "--seconds", "30"}, {}, [fd] { close(fd); });
    EXPECT_EQ(p.Wait(kPrompt), 0) << p.Err();
  }
  // What is written to a closed standard output itself fails, as the help says.
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"info", song.string()}, {"render", song.string(), "-o", "-", "--seconds", "1"}}) {
    SCOPED_TRACE(args[0]);
    DrxProcess p(dir_.path(), args, {}, [] { close(STDOUT_FILENO); });
    EXPECT_EQ(p.Wait(kPrompt), 1) << p.Err();
    EXPECT_NE(p.Err().find("write"), std::string::npos) << p.Err();  // "write error", "cannot write"
  }
}

// A default render longer than an hour is refused with a hint and writes nothing;
// --seconds renders part of it, and --max-seconds moves the bound either way.
TEST_F(DrxOutput, ARenderOfTheSongsOwnLengthIsBoundedByAnHour) {
  const fs::path tiny = Song("tiny.drx", kTinyButLong);
  const fs::path out = dir_ / "tiny.wav";
  std::string err;
  EXPECT_EQ(RunDrx(dir_.path(), {"render", tiny.string(), out.string()}, nullptr, &err), 1);
  EXPECT_NE(err.find("--seconds"), std::string::npos) << err;
  EXPECT_NE(err.find("--max-seconds"), std::string::npos) << err;
  EXPECT_FALSE(fs::exists(out));
  EXPECT_EQ(RunDrx(dir_.path(), {"render", tiny.string(), out.string(), "--seconds", "2"}), 0);
  EXPECT_EQ(fs::file_size(out), 44u + 2 * 44100 * 4);

  // The looping song: a quarter-second intro, a 1 s loop, 2 passes: 2.5 s.
  const fs::path song = Song("loops.drx", kLooping);
  EXPECT_EQ(RunDrx(dir_.path(), {"render", song.string(), out.string(), "--max-seconds", "2"}, nullptr, &err), 1);
  EXPECT_NE(err.find("--max-seconds"), std::string::npos) << err;
  EXPECT_EQ(RunDrx(dir_.path(), {"render", song.string(), out.string(), "--max-seconds", "3"}, nullptr, &err), 0)
      << err;
  EXPECT_EQ(RunDrx(dir_.path(), {"render", song.string(), out.string(), "--max-seconds", "0"}, nullptr, &err), 2);
}

// Once 52.5 s for info and 133.6 s for a tenth of a second of render; now a fraction of a
// second each (2 s on a loaded machine, 5 s under AddressSanitizer).  The bound is a
// watchdog for a sanitizer build on a loaded two-core machine.
TEST_F(DrxOutput, TheMostCostlySongIsDescribedAndRenderedInAMoment) {
  const npdrx::hardening::Bytes hostile = npdrx::hardening::CrowdedNopSong();
  const fs::path song = Song("crowded.drb", std::string(hostile.begin(), hostile.end()));
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"info", song.string()},
        std::vector<std::string>{"render", song.string(), (dir_ / "crowded.wav").string(), "--seconds", "0.1"}}) {
    SCOPED_TRACE(args[0]);
    std::string err;
    EXPECT_EQ(RunDrx(dir_.path(), args, nullptr, &err, seconds(45)), 0) << err;
  }
  EXPECT_EQ(fs::file_size(dir_ / "crowded.wav"), 44u + 4410 * 4);
}

}  // namespace
}  // namespace drx::testing
