#include "tools/drx/song_input.h"

#include <cstdio>

#include "soundlib/compiler/diagnostic.h"
#include "soundlib/compiler/source_compiler.h"
#include "soundlib/interface/song_file.h"
#include "soundlib/interface/song_form.h"

namespace drx {

bool ReadSongBytes(const std::string& path, std::vector<uint8_t>* bytes, std::string* reason) {
  npdrx::SongFile file = npdrx::ReadSongFile(path.c_str());
  if (!file.ok) {
    *reason = "cannot read the file: it " + file.reason;
    return false;
  }
  bytes->swap(file.bytes);
  return true;
}

bool LoadSong(const char* command, const std::string& path, SongInput* song) {
  song->path = path;
  std::string reason;
  if (!ReadSongBytes(path, &song->bytes, &reason)) {
    std::fprintf(stderr, "drx %s: %s: %s\n", command, path.c_str(), reason.c_str());
    return false;
  }
  return PrepareSong(command, song);
}

bool PrepareSong(const char* command, SongInput* song) {
  const npdrx::SongBytes form = npdrx::ClassifySong(song->bytes.data(), song->bytes.size());
  song->fromSource = form.form == npdrx::SongForm::kSource;
  song->chipMode = -1;
  song->image.clear();
  if (form.form == npdrx::SongForm::kImage) {
    song->image = song->bytes;
    return true;
  }
  if (form.form != npdrx::SongForm::kSource) {
    std::fprintf(stderr, "drx %s: %s: %s\n", command, song->path.c_str(), form.what.c_str());
    return false;
  }
  // An empty file is still text (of no bytes), as the library reads it, never a null one.
  const void* text = song->bytes.empty() ? "" : static_cast<const void*>(song->bytes.data());
  const npdrx::SourceCompiler compiler(text, static_cast<int32_t>(song->bytes.size()));
  // Warnings too: a song that compiles may still not do what its writer meant.
  std::fputs(npdrx::FormatCompileReport(song->path, text, song->bytes.size(), compiler).c_str(), stderr);
  if (compiler.CompileStatus() != 0) return false;
  song->chipMode = compiler.ChipMode();
  song->image.resize(static_cast<size_t>(compiler.OutputSize()));
  compiler.CopyOutput(song->image.data());
  return true;
}

}  // namespace drx
