// Every file drx writes goes through OutputFile, so that no failure leaves half a file:
// a regular file is written to a hidden temporary file beside it and renamed over it
// only when complete, so a full disk, a failed write or a stop signal (Ctrl-C, SIGTERM,
// SIGHUP, SIGPIPE) leaves the old file exactly as it was.  Devices, pipes and standard
// output are written directly; a write that blocks on a stalled reader still ends at
// once on a stop signal.  An output that is one of the command's input files (the same
// file, through a symlink or a hard link too) is refused before anything is written.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace drx {

// Opens /dev/null on whichever of descriptors 0, 1 and 2 are closed, so that no file
// drx opens later takes one of them (a render to /dev/stdout with standard output
// closed would otherwise write into the file that took descriptor 1).  Called first.
void OccupyStandardDescriptors();

// Flushes and checks standard output at the end of a command: a failed write there
// ("drx info >/dev/full") gives "drx: write error: REASON" and status 1, unless the
// command already failed or was stopped.
int FinishStandardOutput(int status);

class OutputFile {
 public:
  OutputFile() = default;
  ~OutputFile();  // an output not committed is discarded
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;

  // Opens `path` for writing, refusing it when it is one of `inputs`.  Installs the stop
  // signal handlers.  On failure Error() says why.
  bool Open(const std::string& path, const std::vector<std::string>& inputs);
  // Standard output itself (an output named "-").
  bool OpenStandardOutput();

  // Writes all of `data`; false after a failure or a stop signal (see Stopped()).
  bool Write(const void* data, size_t size);
  // Puts the complete file in place (renames the temporary file over the path); false
  // when that failed.
  bool Commit();
  // Removes the temporary file; the path keeps what it held before.
  void Discard();

  // The stop signal that ended a write or came since Open, or 0.
  int Stopped() const;
  // What failed, as "cannot write: REASON" or "is the song itself; ...", and the same
  // after the path and a colon.
  const std::string& Reason() const { return reason_; }
  std::string Error() const { return path_ + ": " + reason_; }
  const std::string& Path() const { return path_; }
  // True when a failed or stopped file leaves nothing behind at the path: the file is
  // regular (a device or a pipe keeps what it was sent).
  bool Replaces() const { return replaces_; }

 private:
  bool Fail(int error);
  bool WriteRegular(const char* data, size_t size);
  bool WriteStream(const char* data, size_t size);

  std::string path_;       // as given, for messages
  std::string target_;     // the file the temporary one is renamed to (symlinks followed)
  std::string temporary_;  // empty when written directly
  std::string reason_;
  int fd_ = -1;
  bool ownsFd_ = false;
  bool nonBlocking_ = false;  // our own descriptor, opened O_NONBLOCK
  bool failed_ = false;
  bool replaces_ = false;  // written to a temporary file that replaces the path
};

}  // namespace drx
