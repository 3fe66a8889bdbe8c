// zentimullo: one copy per user, one window, the game inside it.
#include <cstdio>
#include <memory>

#include "game/shell/data_folder.h"
#include "game/shell/program.h"
#include "game/shell/zenti_m.h"
#include "platform/host/host.h"

namespace {

std::unique_ptr<zenti::MusicPort> MakeMusicPort(zenti::DataFolder& data) {
#ifdef ZENTI_HAVE_NPDRX
  return zenti::CreateLibraryMusicPort([&data](const std::string& name) { return data.PathOf(name); });
#else
  (void)data;
  return std::make_unique<zenti::SilentMusic>();  // a build without the library runs silent
#endif
}

}  // namespace

int main() {
  host::InstanceLock lock;
  if (!lock.Acquire("EX_ZentiMullo")) return 0;  // another copy runs: end silently

  // The stage song marks the folder of a build tree, where the data lies beside the program.
  zenti::DataFolder data = zenti::DataFolder::Locate("zentimullo.drx");
  // Checked now, so a missing file is told at start-up rather than when its sound is due.
  for (const char* name : {"zentimullo.drx", "zmend.drx", "mullo.wav", "mybom.wav", "bossbom.wav"}) data.PathOf(name);
  std::unique_ptr<host::Host> host =
      host::CreateSdlHost("ZentiMullo for Win", [&data](const std::string& name) { return data.PathOf(name); });
  if (!host) {
    std::fprintf(stderr,
                 "zentimullo: cannot open a window: the game needs a graphical session (X11 or Wayland).\n"
                 "Start it from the desktop, or check that DISPLAY (X11) or WAYLAND_DISPLAY (Wayland) is set.\n");
    return 1;
  }
  std::unique_ptr<zenti::MusicPort> music = MakeMusicPort(data);
  {
    zenti::Tform1 form1(*host, *music);
    zenti::RunMessageLoop(form1);
  }
  return 0;
}
