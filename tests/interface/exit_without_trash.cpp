// A program that plays a song and returns from main without DRGL_Trash, as a game that
// forgets it does: the library's output thread must not outlive what it uses, nor keep the
// process from ending.  usage: exit_without_trash [queued|streaming]
#include <chrono>
#include <cstring>
#include <thread>

#include "include/npdrx.h"

namespace {
// One channel: volume 15, a looping note.
const unsigned char kSong[] = {'M', 'e', 'l', 'o', 'd', 'r', 'a', 'x', 'o', 't', 'r', 'o', 'n', 0, 0, 85, 0, 0, 0, 1,
                               0,   0,   0,   32,  0,   0,   0,   6,   0,   0,   0,   38,  0x81, 15, 0xE0, 60, 24, 0xFF,
                               0,   0,   0,   0};
int window;
}  // namespace

int main(int argc, char** argv) {
  const bool streaming = argc > 1 && !std::strcmp(argv[1], "streaming");
  if (streaming && !DRGL_Init(&window)) return 3;
  if (DRGL_PlayMusicBuffer(kSong, static_cast<int32_t>(sizeof kSong)) != 1) return 4;
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  return 0;
}
