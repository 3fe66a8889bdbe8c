// zentimullo: one copy per user, one window, the game inside it.
#include <chrono>
#include <memory>
#include <thread>

#include "game/shell/program.h"
#include "game/shell/zenti_m.h"
#include "platform/host/host.h"

namespace {

std::unique_ptr<zenti::MusicPort> MakeMusicPort() {
#ifdef ZENTI_HAVE_NPDRX
  return zenti::CreateLibraryMusicPort();
#else
  return std::make_unique<zenti::SilentMusic>();  // a build without the library runs silent
#endif
}

}  // namespace

int main() {
  host::InstanceLock lock;
  if (!lock.Acquire("EX_ZentiMullo")) return 0;  // another copy runs: end silently

  std::unique_ptr<host::Host> host = host::CreateSdlHost("ZentiMullo for Win");
  if (!host) return 1;
  std::unique_ptr<zenti::MusicPort> music = MakeMusicPort();
  {
    zenti::Tform1 form1(*host, *music);
    // A game that holds a whole core while it waits for the next frame is a fault players
    // notice; Wait sleeps in steps of at most 1 ms while the frame is more than 2 ms away.
    form1.IdleSleep = [](uint32_t ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); };
    zenti::RunMessageLoop(form1);
  }
  return 0;
}
