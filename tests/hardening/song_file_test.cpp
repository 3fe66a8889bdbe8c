// The song-file reader refuses, at once and before allocating, whatever is not a regular
// file of a song's size: a FIFO with no writer (which a plain open waits on forever), a
// device that never ends (/dev/zero), a directory, a socket, a sparse file far too large.
// The library's file path goes through it, so none of those stops or replaces the song.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "soundlib/interface/song_file.h"
#include "tests/interface/music_fixture.h"

namespace npdrx::hardening {
namespace {

namespace fs = std::filesystem;

// A fresh folder per test, removed with everything in it.
class ScratchFolder {
 public:
  ScratchFolder() {
    std::string pattern = (fs::temp_directory_path() / "npdrx_song_file_XXXXXX").string();
    path_ = ::mkdtemp(pattern.data()) != nullptr ? fs::path(pattern) : fs::path();
  }
  ~ScratchFolder() {
    if (socketFd_ >= 0) ::close(socketFd_);
    std::error_code ignored;
    if (!path_.empty()) fs::remove_all(path_, ignored);
  }
  fs::path Write(const std::string& name, const std::vector<uint8_t>& bytes) const {
    const fs::path file = path_ / name;
    std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    return file;
  }
  fs::path Fifo() const {
    const fs::path fifo = path_ / "song.fifo";
    EXPECT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    return fifo;
  }
  fs::path Socket() const {
    const fs::path socket = path_ / "song.sock";
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::snprintf(address.sun_path, sizeof(address.sun_path), "%s", socket.c_str());
    socketFd_ = ::socket(AF_UNIX, SOCK_STREAM, 0);
    EXPECT_EQ(::bind(socketFd_, reinterpret_cast<const sockaddr*>(&address), sizeof(address)), 0);
    return socket;
  }
  // A file of `size` bytes that takes no room on the disk.
  fs::path Sparse(const std::string& name, off_t size) const {
    const fs::path file = path_ / name;
    const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    EXPECT_GE(fd, 0);
    EXPECT_EQ(::ftruncate(fd, size), 0);
    ::close(fd);
    return file;
  }
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
  mutable int socketFd_ = -1;
};

TEST(SongFileReader, ReadsARegularFileWhole) {
  ScratchFolder folder;
  const std::vector<uint8_t> bytes = {'#', 'T', 'I', 0, 255, '\n', 7};
  const SongFile file = ReadSongFile(folder.Write("song.drx", bytes).c_str());
  EXPECT_TRUE(file.ok) << file.reason;
  EXPECT_EQ(file.bytes, bytes);
  EXPECT_TRUE(file.reason.empty());

  const SongFile empty = ReadSongFile(folder.Write("empty.drx", {}).c_str());
  EXPECT_TRUE(empty.ok) << empty.reason;
  EXPECT_TRUE(empty.bytes.empty());
}

TEST(SongFileReader, RefusesWhatIsNotASongFileWithItsReason) {
  ScratchFolder folder;
  const std::string atLimit = folder.Sparse("at_limit.drb", 4096).string();
  struct Case {
    std::string path;
    size_t limit;
    std::string reason;
  } cases[] = {
      {(folder.path() / "missing.drx").string(), kMaxSongFileBytes, "cannot be opened: No such file or directory"},
      {folder.path().string(), kMaxSongFileBytes, "is a directory"},
      {folder.Fifo().string(), kMaxSongFileBytes, "is a FIFO (named pipe), not a regular file"},
      {"/dev/zero", kMaxSongFileBytes, "is a character device, not a regular file"},
      {folder.Socket().string(), kMaxSongFileBytes, "is a socket, not a regular file"},
      {atLimit, 4095, "is too large (4096 bytes; a song file holds at most 4095 bytes)"},
      {folder.Sparse("disk_image.drb", off_t{2} << 30).string(), kMaxSongFileBytes,
       "is too large (2147483648 bytes; a song file holds at most " + std::to_string(kMaxSongFileBytes) + " bytes)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    const SongFile file = ReadSongFile(c.path.c_str(), c.limit);
    EXPECT_FALSE(file.ok);
    EXPECT_EQ(file.reason, c.reason);
    EXPECT_TRUE(file.bytes.empty());
  }
  EXPECT_FALSE(ReadSongFile(nullptr).ok);
  // Exactly the limit is still a song.
  EXPECT_EQ(ReadSongFile(atLimit.c_str(), 4096).bytes.size(), 4096u);
}

class SongFileExportTest : public testing::MusicTest {};

TEST_F(SongFileExportTest, SpecialAndOversizedFilesLeaveTheCurrentSongPlaying) {
  ScratchFolder folder;
  const testing::Bytes song = testing::TwoChannelSong();
  DRGL_PlayMusic(folder.Write("song.drb", song).c_str());
  SongPlayer* playing = Current();
  ASSERT_NE(playing, nullptr);
  ASSERT_EQ(playing->Status(), kStatusPlaying);

  const std::string refused[] = {folder.Fifo().string(), "/dev/zero", folder.path().string(),
                                 folder.Sparse("disk_image.drb", off_t{2} << 30).string(),
                                 folder.Sparse("just_too_large.drb", off_t(kMaxSongFileBytes) + 1).string()};
  for (const std::string& path : refused) {
    SCOPED_TRACE(path);
    DRGL_PlayMusic(path.c_str());  // a FIFO with no writer returns at once too
    EXPECT_EQ(Current(), playing);
    EXPECT_EQ(playing->Status(), kStatusPlaying);
  }
}

}  // namespace
}  // namespace npdrx::hardening
