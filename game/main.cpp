// zentimullo: one copy per user, one window, the game inside it.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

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

// Why no window opened, in the terms of what the environment names.
void SayNoWindow() {
  const char* x11 = std::getenv("DISPLAY");
  const char* wayland = std::getenv("WAYLAND_DISPLAY");
  if (wayland && *wayland) {
    std::fprintf(stderr, "zentimullo: cannot open a window: could not connect to the Wayland display \"%s\"\n"
                 "(WAYLAND_DISPLAY); is the desktop session running?\n", wayland);
  } else if (x11 && *x11) {
    std::fprintf(stderr, "zentimullo: cannot open a window: could not connect to the X display \"%s\" (DISPLAY);\n"
                 "is its X server running, and may this user use it?\n", x11);
  } else {
    std::fprintf(stderr,
                 "zentimullo: cannot open a window: the game needs a graphical session (X11 or Wayland).\n"
                 "Start it from the desktop, or check that DISPLAY (X11) or WAYLAND_DISPLAY (Wayland) is set.\n");
  }
}

}  // namespace

int main() {
  host::InstanceLock lock;
  if (!lock.Acquire("EX_ZentiMullo")) {
    // Another copy runs.  Started from a desktop menu the game ends without a word, as the
    // one copy per user it is; from a terminal it says so.
    if (isatty(STDERR_FILENO)) std::fprintf(stderr, "zentimullo: the game is already running\n");
    return 0;
  }

  // The stage song marks the folder of a build tree, where the data lies beside the program.
  zenti::DataFolder data = zenti::DataFolder::Locate("zentimullo.drx");
  // Checked now, so a missing file is told at start-up rather than when its sound is due.
  for (const char* name : {"zentimullo.drx", "zmend.drx", "mullo.wav", "mybom.wav", "bossbom.wav"}) data.PathOf(name);
  std::unique_ptr<host::Host> host =
      host::CreateSdlHost("ZentiMullo for Win", [&data](const std::string& name) { return data.PathOf(name); });
  if (!host) {
    SayNoWindow();
    return 1;
  }
  std::unique_ptr<zenti::MusicPort> music = MakeMusicPort(data);
  {
    zenti::Tform1 form1(*host, *music);
    zenti::RunMessageLoop(form1);
  }
  return 0;
}
