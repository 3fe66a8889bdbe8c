// drx import and drx export as a user runs them: files written only when everything
// worked, damaged MIDI refused with the offset of the fault, each refusal quick and small.
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <random>

#include "tests/sanitized_build.h"
#include "soundlib/midi/smf.h"
#include "tests/drx/drx_process.h"
#include "tests/midi/midi_builder.h"

namespace drx::testing {
namespace {

using npdrx::test::Bytes;

constexpr bool kSanitized = npdrx::test::kSanitizedBuild;
// A refusal takes well under these (see bench/); they bound a run gone wrong. Sanitizers
// multiply time and resident memory.
constexpr double kMaxSeconds = kSanitized ? 20 : 2;
// ru_maxrss is in kilobytes on Linux, so the plain limit is 200 MiB and the sanitized one 1 GiB.
constexpr long kMaxKilobytes = kSanitized ? 1024 * 1024 : 200 * 1024;

struct Outcome {
  int status = -1;
  std::string err;
  double cpuSeconds = 0;
  long maxKilobytes = 0;
};

// Runs drx with its CPU time and resident size measured.
Outcome RunMeasured(const fs::path& dir, const std::vector<std::string>& args) {
  Outcome o;
  const fs::path err = dir / "stderr";
  const pid_t pid = fork();
  if (pid == 0) {
    // The child leaves with _exit, not exit, so it neither runs the test program's exit handlers
    // nor flushes stdio buffers copied from the parent. 126 and 127 cannot be mistaken for the
    // refusal status 1 that the tests expect.
    if (!freopen(err.c_str(), "w", stderr) || !freopen("/dev/null", "w", stdout)) _exit(126);
    const rlimit cpu{60, 60};  // a hang ends here
    // The limit outlives execv and counts CPU time, not elapsed time: a loop that spins is killed
    // by a signal, while a process that only sleeps is not stopped.
    setrlimit(RLIMIT_CPU, &cpu);
    std::vector<char*> argv{const_cast<char*>(DRX_PATH)};
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execv(DRX_PATH, argv.data());
    _exit(127);
  }
  int status = 0;
  rusage use{};
  // wait4 reports the usage of this one child; getrusage over all children would mix in the peak
  // of earlier runs.
  wait4(pid, &status, 0, &use);
  // An exit code keeps its value from 0 to 255 and a death by signal n becomes 256 + n, so SIGKILL
  // (9) gives 265 and a crash cannot pass for a refusal.
  o.status = WIFEXITED(status) ? WEXITSTATUS(status) : 256 + WTERMSIG(status);
  o.err = ReadText(err);
  o.cpuSeconds = use.ru_utime.tv_sec + use.ru_stime.tv_sec + (use.ru_utime.tv_usec + use.ru_stime.tv_usec) / 1e6;
  o.maxKilobytes = use.ru_maxrss;
  return o;
}

void WriteBytes(const fs::path& path, const Bytes& b) {
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
}

Bytes ReadBytes(const fs::path& path) {
  const std::string s = ReadText(path);
  return Bytes(s.begin(), s.end());
}

// Nothing but the input (and drx's captured stderr) in the folder.
void ExpectNothingWritten(const fs::path& dir, const std::string& what) {
  // Names are compared whole, so even an empty or partial output file counts as written; callers
  // have to name their input in.mid.
  for (const auto& entry : fs::directory_iterator(dir)) {
    const std::string name = entry.path().filename();
    EXPECT_TRUE(name == "in.mid" || name == "stderr") << what << ": left " << name;
  }
}

std::string Song(const std::string& name) { return std::string(NPDRX_SOURCE_DIR) + "/game/assets/" + name; }

// The steps build on each other: the import reads the z.mid that the export left, and the later
// refusal needs a z.drx already in place.
TEST(MidiCommands, ExportThenImportWritesFilesAndReports) {
  ScratchDir dir;
  std::string err;
  ASSERT_EQ(RunDrx(dir.path(), {"export", Song("zentimullo.drx"), "-o", (dir / "z.mid").string()}, nullptr, &err), 0)
      << err;
  EXPECT_NE(err.find("5 channels"), std::string::npos) << err;
  const Bytes mid = ReadBytes(dir / "z.mid");
  npdrx::midi::File f;
  npdrx::midi::ReadError fault;
  ASSERT_TRUE(npdrx::midi::ReadFile(mid.data(), mid.size(), &f, &fault)) << fault.message;
  EXPECT_EQ(f.division, 48);
  // Five channels give six tracks: track 0 is not a channel's, and channel A is f.tracks[1], which
  // the import report, counting from 1, calls track 2.
  ASSERT_EQ(f.tracks.size(), 6u);
  EXPECT_EQ(f.Text(f.tracks[1].events[0]), "A");

  ASSERT_EQ(RunDrx(dir.path(), {"import", (dir / "z.mid").string()}, nullptr, &err), 0) << err;
  EXPECT_NE(err.find("wrote " + (dir / "z.drx").string()), std::string::npos) << err;
  EXPECT_NE(err.find("track 2 \"A\" channel 1: 125 notes"), std::string::npos) << err;
  ASSERT_EQ(RunDrx(dir.path(), {"check", (dir / "z.drx").string()}, nullptr, &err), 0) << err;
  EXPECT_EQ(err, "");
  // The default name is never written over: it may be the song the file came from.
  WriteText(dir / "z.drx", "#TITLE <mine>\n#CHANNEL 1\n#A v9 c\n");
  EXPECT_EQ(RunDrx(dir.path(), {"import", (dir / "z.mid").string()}, nullptr, &err), 1);
  EXPECT_NE(err.find("already exists: give -o"), std::string::npos) << err;
  EXPECT_EQ(ReadText(dir / "z.drx"), "#TITLE <mine>\n#CHANNEL 1\n#A v9 c\n");
  EXPECT_EQ(RunDrx(dir.path(), {"import", (dir / "z.mid").string(), "-o", (dir / "z.drx").string()}, nullptr, &err), 0);

  // Usage and help.
  std::string out;
  EXPECT_EQ(RunDrx(dir.path(), {"import", "--help"}, &out), 0);
  EXPECT_NE(out.find("--grid"), std::string::npos);
  EXPECT_EQ(RunDrx(dir.path(), {"export", "--help"}, &out), 0);
  EXPECT_NE(out.find("--loops"), std::string::npos);
  // Status 2 marks bad options, 1 a refused job. z.drx exists at this point, so an import that
  // passed over the bad option would end with 1 at the default name.
  EXPECT_EQ(RunDrx(dir.path(), {"import", (dir / "z.mid").string(), "--grid", "1/5"}, nullptr, &err), 2);
  EXPECT_EQ(RunDrx(dir.path(), {"import", (dir / "z.mid").string(), "--voice", "A=3"}, nullptr, &err), 2);
  EXPECT_EQ(RunDrx(dir.path(), {"export", Song("zmend.drx"), "--loops", "0"}, nullptr, &err), 2);
}

TEST(MidiCommands, DamagedMidiIsRefusedQuicklyAndWritesNothing) {
  ScratchDir scratch;
  std::string err;
  const fs::path real = scratch / "real.mid";
  ASSERT_EQ(RunDrx(scratch.path(), {"export", Song("zmend.drx"), "-o", real.string()}, nullptr, &err), 0) << err;
  const Bytes whole = ReadBytes(real);
  ASSERT_GT(whole.size(), 1000u);

  struct Case {
    std::string what;
    Bytes bytes;
    std::string says;
  };
  std::vector<Case> cases;
  // Every prefix is refused in process (cheap); through the command, a spread of them.
  for (size_t n = 0; n < whole.size(); ++n) {
    npdrx::midi::File f;
    npdrx::midi::ReadError fault;
    ASSERT_FALSE(npdrx::midi::ReadFile(whole.data(), n, &f, &fault)) << "prefix of " << n;
    EXPECT_LE(fault.offset, n);
    // Each case costs a process, so only some prefixes go through the command: 0 to 23, which
    // cover the 14-byte file header and the 8-byte chunk header after it, then 97, 194 and so on.
    if (n % 97 == 0 || n < 24) cases.push_back({"prefix of " + std::to_string(n), Bytes(whole.begin(), whole.begin() + n), "at byte"});
  }
  std::mt19937 random(21);
  for (int i = 0; i < 8; ++i) {
    Bytes b(1 + random() % 4000);
    for (uint8_t& x : b) x = static_cast<uint8_t>(random());
    if (i % 2) std::copy(whole.begin(), whole.begin() + 14, b.begin());  // a real header, random tracks
    cases.push_back({"random bytes " + std::to_string(i), b, "at byte"});
  }
  Bytes huge = whole;
  // The length field starts at 18, after the 14-byte header and the four letters MTrk. With its
  // top three bytes set it is at least 0xFFFFFF00, whatever the last byte holds.
  huge[18] = huge[19] = huge[20] = 0xFF;  // the first track claims four gigabytes
  cases.push_back({"huge track length", huge, "at byte 18 (0x12): chunk of"});
  Bytes notes;
  for (int i = 0; i < 1000000; ++i) npdrx::test::Add(notes, {0, 0x90, 60 + i % 12, 100});
  cases.push_back({"a million notes at one tick", npdrx::test::SmfFile(0, 96, {npdrx::test::TrackChunk(notes)}),
                   "more than 500000 notes"});

  for (const Case& c : cases) {
    // A fresh folder per case keeps one case's leftovers from being blamed on the next. Without -o
    // an import would write in.drx, which the last check of the loop catches.
    ScratchDir dir;
    WriteBytes(dir / "in.mid", c.bytes);
    const Outcome o = RunMeasured(dir.path(), {"import", (dir / "in.mid").string()});
    EXPECT_EQ(o.status, 1) << c.what << "\n" << o.err;
    EXPECT_NE(o.err.find(c.says), std::string::npos) << c.what << "\n" << o.err;
    EXPECT_EQ(std::count(o.err.begin(), o.err.end(), '\n'), 1) << c.what << ": one line\n" << o.err;
    EXPECT_LT(o.cpuSeconds, kMaxSeconds) << c.what;
    EXPECT_LT(o.maxKilobytes, kMaxKilobytes) << c.what;
    ExpectNothingWritten(dir.path(), c.what);
  }
}

TEST(MidiCommands, ExportRefusesADamagedImageAndWritesNothing) {
  ScratchDir dir;
  Bytes bad = {'M', 'e', 'l', 'o', 'd', 'r', 'a', 'x', 'o', 't', 'r', 'o', 'n', 0, 9, 99};
  WriteBytes(dir / "in.mid", bad);  // named like the input of the check below
  const Outcome o = RunMeasured(dir.path(), {"export", (dir / "in.mid").string(), "-o", (dir / "out.mid").string()});
  EXPECT_EQ(o.status, 1) << o.err;
  EXPECT_NE(o.err.find("drx export:"), std::string::npos) << o.err;
  // out.mid is not among the allowed names, so this fails even if the export only created the file
  // and left it empty.
  ExpectNothingWritten(dir.path(), "damaged image");
}

}  // namespace
}  // namespace drx::testing
