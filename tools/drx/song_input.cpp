/*
 * Brings a song from a path or standard input to a DRB image in memory. LoadSong reads the bytes
 * and hands them to PrepareSong, which classifies them, copies an image as it is and compiles
 * source text. PrepareSong can also be called alone when the path and bytes of the SongInput are
 * already filled in. Failures in these two are printed to stderr, while the reading functions only
 * hand back a reason.
 */
#include "tools/drx/song_input.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "soundlib/compiler/diagnostic.h"
#include "soundlib/compiler/source_compiler.h"
#include "soundlib/engine/drb_image.h"
#include "soundlib/engine/song_limits.h"
#include "soundlib/interface/song_file.h"
#include "soundlib/interface/song_form.h"
#include "tools/drx/terminal_text.h"

namespace drx {

bool ReadSongBytes(const std::string& path, std::vector<uint8_t>* bytes, std::string* reason) {
  if (path == "-") return ReadStandardInput(bytes, reason);
  npdrx::SongFile file = npdrx::ReadSongFile(path.c_str());
  if (!file.ok) {
    *reason = "cannot read the file: it " + file.reason;
    return false;
  }
  // The vector is replaced only on success; a file that can't be read leaves its old contents
  // alone.
  bytes->swap(file.bytes);
  return true;
}

// Standard input ("-") is read to its end, at most as much as a song file may hold.
bool ReadStandardInput(std::vector<uint8_t>* bytes, std::string* reason) {
  bytes->clear();
  uint8_t piece[65536];
  for (;;) {
    const ssize_t n = read(STDIN_FILENO, piece, sizeof piece);
    // A signal handler that interrupts the read is no error, so the read is tried again.
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      *reason = std::string("cannot read standard input: ") + std::strerror(errno);
      return false;
    }
    if (n == 0) return true;
    // Tested before the piece is added, so the vector never grows past the limit, even for endless
    // input.
    if (bytes->size() + static_cast<size_t>(n) > npdrx::kMaxSongFileBytes) {
      *reason = "standard input holds more than the " + std::to_string(npdrx::kMaxSongFileBytes >> 20) +
                " MiB a song file may hold";
      return false;
    }
    bytes->insert(bytes->end(), piece, piece + n);
  }
}

bool LoadSong(const char* command, const std::string& path, SongInput* song) {
  // Only the name used in messages changes; reading still gets the path as given, where "-"
  // selects standard input.
  song->path = path == "-" ? "standard input" : path;
  std::string reason;
  if (!ReadSongBytes(path, &song->bytes, &reason)) {
    std::fprintf(stderr, "drx %s: %s: %s\n", command, npdrx::EscapeForTerminal(song->path).c_str(), reason.c_str());
    return false;
  }
  return PrepareSong(command, song);
}

int32_t ImageChannelCount(const SongInput& song) {
  npdrx::DrbHeader header;
  const std::vector<uint8_t>& image = song.image;
  // An image left empty by a failed PrepareSong gives -1, just as a header that does not parse
  // does.
  if (image.empty() || npdrx::ParseDrbHeader(image.data(), image.size(), header) != 0) return -1;
  return static_cast<int32_t>(header.streams.size());
}

bool PrepareSong(const char* command, SongInput* song) {
  const npdrx::SongBytes form = npdrx::ClassifySong(song->bytes.data(), song->bytes.size());
  song->fromSource = form.form == npdrx::SongForm::kSource;
  song->chipMode = -1;
  // The results of an earlier call are cleared first, so a failure leaves no old image or chip
  // mode beside the new bytes.
  song->image.clear();
  if (form.form == npdrx::SongForm::kImage) {
    song->image = song->bytes;
    return true;
  }
  if (form.form != npdrx::SongForm::kSource) {
    std::fprintf(stderr, "drx %s: %s: %s\n", command, npdrx::EscapeForTerminal(song->path).c_str(),
                 form.what.c_str());
    return false;
  }
  // An empty file is still text (of no bytes), as the library reads it, never a null one.
  const void* text = song->bytes.empty() ? "" : static_cast<const void*>(song->bytes.data());
  const npdrx::SourceCompiler compiler(text, static_cast<int32_t>(song->bytes.size()));
  // Warnings too: a song that compiles may still not do what its writer meant.
  npdrx::ReportOptions options;
  options.columns = TerminalColumns(STDERR_FILENO);
  // The report is printed before the status is tested, so it appears whether or not the text
  // compiled.
  std::fputs(npdrx::FormatCompileReport(song->path, text, song->bytes.size(), compiler, options).c_str(), stderr);
  if (compiler.CompileStatus() != 0) return false;
  song->chipMode = compiler.ChipMode();
  // CopyOutput is given a bare pointer and no size, so the room must be there before the call.
  song->image.resize(static_cast<size_t>(compiler.OutputSize()));
  compiler.CopyOutput(song->image.data());
  return true;
}

}  // namespace drx
