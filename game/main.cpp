// zentimullo: one copy per user, one window, the game inside it.
#include <memory>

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
    zenti::RunMessageLoop(form1);
  }
  return 0;
}
