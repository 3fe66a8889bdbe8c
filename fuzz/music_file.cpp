// The library's file path: DRGL_PlayMusic on files this target writes into a scratch folder
// of its own, regular ones holding the input's bytes and the kinds a hostile or mistaken
// name can point at: a FIFO with no writer, a folder, a device (through a link to
// /dev/zero), files just under and far over the size bound, missing files and names made
// of the input's bytes (never leaving the folder).  The input is records
//   op (1 byte) | argument (1 byte) | length (2 bytes) | that many bytes
// A file that is not a regular song-sized file must leave the current song exactly as it
// was, and be refused at once: a call that waits (for a FIFO's writer) fails the run.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

#include "fuzz/fuzz_common.h"
#include "include/npdrx.h"
#include "platform/audio/virtual_backend.h"
#include "soundlib/engine/song_limits.h"
#include "soundlib/interface/library_state.h"
#include "soundlib/output/shared_output.h"

namespace {

namespace fs = std::filesystem;
using fuzzing::PropertyFailed;

// A file near the bound is read whole (megabytes): once per input.
constexpr int kNearBoundFilesPerInput = 1;
constexpr int kSongsPerInput = 8;
constexpr int32_t kFramesPerConsume = 2048;
// Refusing a file takes microseconds; this leaves room for a machine under heavy load.
constexpr auto kRefusalTime = std::chrono::seconds(2);

audio::VirtualBackend* g_device = nullptr;
fs::path* g_folder = nullptr;

const npdrx::SongPlayer* Current() { return npdrx::Library().currentPlayer.get(); }

class Session {
 public:
  ~Session() {
    DRGL_Trash();
    npdrx::SelectOutput(0, 1, nullptr);
    std::error_code ignored;
    for (const auto& entry : fs::directory_iterator(*g_folder, ignored)) fs::remove_all(entry.path(), ignored);
    g_device->ClearRecorded();
  }

  void Step(uint8_t op, uint8_t argument, const uint8_t* bytes, size_t n) {
    const fs::path file = *g_folder / ("song" + std::to_string(argument % 4));
    std::error_code ignored;
    switch (op % 12) {
      case 0:
      case 1:
      case 2:
        fs::remove_all(file, ignored);
        WriteFile(file, bytes, n);
        if (++songs_ <= kSongsPerInput) DRGL_PlayMusic(file.c_str());
        break;
      case 3:
        fs::remove_all(file, ignored);
        if (::mkfifo(file.c_str(), 0600) == 0) Refused(file);
        break;
      case 4:
        fs::remove_all(file, ignored);
        fs::create_directory(file, ignored);
        Refused(file);
        Refused((file / "").string());
        break;
      case 5:
        fs::remove_all(file, ignored);
        fs::create_symlink("/dev/zero", file, ignored);
        Refused(file);
        break;
      case 6:
        SizedFile(file, argument);
        break;
      case 7:  // a name that is not there, and one that treats a file as a folder
        Refused(*g_folder / "missing.drx");
        WriteFile(file, bytes, n);
        Refused((file / "song.drx").string());
        break;
      case 8:
        DRGL_StopMusic();
        break;
      case 9:
        g_device->Consume(kFramesPerConsume);
        g_device->ClearRecorded();
        break;
      case 10:
        if (argument % 2) {
          DRGL_Init(nullptr);
        } else {
          DRGL_Trash();
          npdrx::SelectOutput(0, 1, nullptr);
        }
        break;
      default:
        NamedByTheInput(bytes, n);
        break;
    }
  }

 private:
  static void WriteFile(const fs::path& file, const uint8_t* bytes, size_t n) {
    // A fresh regular file: an earlier step may have left a FIFO there (opening it to write
    // would wait for a reader for ever), a folder or a link to a device.
    std::error_code ignored;
    fs::remove_all(file, ignored);
    const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) return;
    for (size_t done = 0; done < n;) {
      const ssize_t wrote = ::write(fd, bytes + done, n - done);
      if (wrote <= 0) break;
      done += static_cast<size_t>(wrote);
    }
    ::close(fd);
  }

  // Whatever the current song was, it is still the current song, in the same state, and
  // the refusal came at once.  (A blocked open is cut short by the fuzzer's own alarm
  // signal, so a wait shows as time, not as a hang.)
  static void Refused(const fs::path& file) {
    const npdrx::SongPlayer* before = Current();
    const int32_t status = before != nullptr ? before->Status() : 0;
    const auto start = std::chrono::steady_clock::now();
    DRGL_PlayMusic(file.c_str());
    if (std::chrono::steady_clock::now() - start > kRefusalTime) PropertyFailed();
    if (Current() != before || (before != nullptr && before->Status() != status)) PropertyFailed();
  }

  // A file of zeros (no disk space used) some bytes either side of the bound: the ones
  // over it are refused without reading, the others read and rejected as songs.
  void SizedFile(const fs::path& file, uint8_t argument) {
    std::error_code ignored;
    fs::remove_all(file, ignored);
    const off_t size = static_cast<off_t>(npdrx::kMaxSongFileBytes) + (argument % 16) - 8;
    const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) return;
    const bool made = ::ftruncate(fd, size) == 0;
    ::close(fd);
    if (!made) return;
    if (size > static_cast<off_t>(npdrx::kMaxSongFileBytes)) {
      Refused(file);
    } else if (++nearBound_ <= kNearBoundFilesPerInput) {
      DRGL_PlayMusic(file.c_str());
    }
  }

  // A name from the input's bytes, inside the folder: '/' and the zero byte become '_'.
  // Names that are not there (most) or are "." and ".." (folders) change nothing.
  void NamedByTheInput(const uint8_t* bytes, size_t n) {
    std::string name(reinterpret_cast<const char*>(bytes), std::min<size_t>(n, 255));
    for (char& c : name) {
      if (c == '/' || c == '\0') c = '_';
    }
    const fs::path file = *g_folder / name;
    std::error_code ignored;
    if (name.empty() || name == "." || name == ".." || !fs::is_regular_file(file, ignored)) Refused(file);
  }

  int songs_ = 0;
  int nearBound_ = 0;
};

void RemoveFolder() {
  std::error_code ignored;
  if (g_folder != nullptr) fs::remove_all(*g_folder, ignored);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  static audio::VirtualBackend device;  // never destroyed while a test can run
  g_device = &device;
  audio::SelectBackend(g_device);
  npdrx::SelectOutput(0, 1, nullptr);
  std::string pattern = (fs::temp_directory_path() / "npdrx_music_file_XXXXXX").string();
  if (::mkdtemp(pattern.data()) == nullptr) std::abort();
  static fs::path folder(pattern);
  g_folder = &folder;
  std::atexit(RemoveFolder);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzzing::Reader in{data, size};
  Session session;
  uint8_t op = 0;
  while (in.Take(&op, 1)) {
    uint8_t argument = 0;
    uint16_t length = 0;
    if (!in.Take(&argument, 1) || !in.Take(&length, 2)) break;
    const size_t n = length < in.left ? length : in.left;
    session.Step(op, argument, in.at, n);
    in.at += n;
    in.left -= n;
  }
  return 0;
}
