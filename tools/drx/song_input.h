// The song a command was given, read, told apart (image or source) and compiled once, the
// way every command that plays or describes a song needs it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace drx {

struct SongInput {
  std::string path;
  std::vector<uint8_t> bytes;  // the file as read
  std::vector<uint8_t> image;  // the DRB image: the bytes themselves, or what the text compiled to
  bool fromSource = false;
  int32_t chipMode = -1;       // from the source's #PRAGMA; -1 for an image (it records none)
};

// Reads the song file `path` as the library does (a regular file of a song's size, or
// nothing).  On failure `reason` is one phrase such as "cannot read the file: it is a
// directory".
// "-" is standard input (its messages call it "standard input").
bool ReadSongBytes(const std::string& path, std::vector<uint8_t>* bytes, std::string* reason);
bool ReadStandardInput(std::vector<uint8_t>* bytes, std::string* reason);

// Reads `path` and prepares its image.  On failure prints one line "drx COMMAND: PATH:
// reason" or the compiler's diagnostic to stderr and returns false.  The compiler's
// warnings are shown (on stderr) for source that compiles too.
bool LoadSong(const char* command, const std::string& path, SongInput* song);

// The channel count of the song's image, read from its header (no length analysis);
// -1 when the image does not load.
int32_t ImageChannelCount(const SongInput& song);

// The same for bytes already read (a file saved again while it plays).
bool PrepareSong(const char* command, SongInput* song);

}  // namespace drx
