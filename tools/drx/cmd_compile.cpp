// drx compile / drx check: compile DRX source text, report errors the way compilers do.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "soundlib/compiler/diagnostic.h"
#include "soundlib/compiler/source_compiler.h"
#include "tools/drx/command.h"
#include "tools/drx/song_form.h"
#include "tools/drx/song_input.h"

namespace drx {
namespace {

// Compiles one file; prints its error and returns false on failure.
bool CompileFile(const std::string& path, std::vector<uint8_t>* image) {
  std::vector<uint8_t> text;
  std::string reason;
  if (!ReadSongBytes(path, &text, &reason)) {
    std::fprintf(stderr, "%s: error: %s\n", path.c_str(), reason.c_str());
    return false;
  }
  // A compiled image would only fail as header text on line 1; say what it is instead.
  const SongBytes form = ClassifySong(text.data(), text.size());
  if (form.form != SongForm::kSource) {
    std::fprintf(stderr, "%s: error: %s\n", path.c_str(), form.what.c_str());
    return false;
  }
  npdrx::SourceCompiler compiler(text.data(), static_cast<int32_t>(text.size()));
  if (compiler.CompileStatus() != 0) {
    std::fputs(npdrx::FormatCompileError(path, text.data(), text.size(), compiler).c_str(), stderr);
    return false;
  }
  if (image != nullptr) {
    image->resize(static_cast<size_t>(compiler.OutputSize()));
    compiler.CopyOutput(image->data());
  }
  return true;
}

std::string DefaultOutput(const std::string& in) {
  size_t dot = in.find_last_of('.');
  size_t slash = in.find_last_of('/');
  std::string stem = dot != std::string::npos && (slash == std::string::npos || dot > slash)
                         ? in.substr(0, dot) : in;
  return stem + ".drb";
}

int RunCompile(int argc, char** argv) {
  std::string in, out;
  for (int i = 1; i < argc; ++i) {
    if (!std::strcmp(argv[i], "-o") && i + 1 < argc) {
      out = argv[++i];
    } else if (in.empty() && argv[i][0] != '-') {
      in = argv[i];
    } else {
      in.clear();
      break;
    }
  }
  if (in.empty()) {
    std::fprintf(stderr, "usage: drx compile SONG.drx [-o SONG.drb]\n");
    return 2;
  }
  if (out.empty()) out = DefaultOutput(in);
  std::vector<uint8_t> image;
  if (!CompileFile(in, &image)) return 1;
  std::ofstream file(out, std::ios::binary);
  file.write(reinterpret_cast<const char*>(image.data()), static_cast<std::streamsize>(image.size()));
  file.close();
  if (!file) {
    std::fprintf(stderr, "%s: error: cannot write the file\n", out.c_str());
    return 1;
  }
  return 0;
}

int RunCheck(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: drx check SONG.drx...\n");
    return 2;
  }
  bool all_compiled = true;
  for (int i = 1; i < argc; ++i) all_compiled = CompileFile(argv[i], nullptr) && all_compiled;
  return all_compiled ? 0 : 1;
}

}  // namespace

DRX_REGISTER_COMMAND(compile, "compile", "SONG.drx [-o SONG.drb]  compile DRX source to a DRB image",
                     "usage: drx compile SONG.drx [-o SONG.drb]\n"
                     "\n"
                     "Compiles DRX source text into a DRB image, written to SONG.drb (the source's name\n"
                     "with the extension .drb) or to the file given with -o.  Errors are reported as\n"
                     "FILE:LINE:COLUMN: error: MESSAGE [CODE], with the line and a caret; no image is\n"
                     "written then.\n"
                     "\n"
                     "exit status: 0 compiled, 1 the song did not compile or a file failed, 2 usage\n",
                     RunCompile);
DRX_REGISTER_COMMAND(check, "check", "SONG.drx...  compile only, report errors",
                     "usage: drx check SONG.drx...\n"
                     "\n"
                     "Compiles each song and writes nothing; errors are reported as\n"
                     "FILE:LINE:COLUMN: error: MESSAGE [CODE], with the line and a caret.\n"
                     "\n"
                     "exit status: 0 every song compiled, 1 one of them did not, 2 usage\n",
                     RunCheck);

}  // namespace drx
