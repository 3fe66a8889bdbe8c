// The real program in a private X server (Xvfb, no window manager): start programs with a
// chosen environment and folder, find the game's window, press its keys, take screenshots.
// Needs Xvfb, xwininfo and xdotool (scripts/deps.sh test).
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "tests/platform/x_display.h"

namespace gamewindow {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

inline constexpr const char* kCaption = "ZentiMullo for Win";

inline bool OnPath(const std::string& tool) {
  return std::system(("command -v " + tool + " >/dev/null 2>&1").c_str()) == 0;
}

inline std::string Output(const std::string& command) {
  std::string out;
  if (FILE* p = popen(command.c_str(), "r")) {
    std::array<char, 512> buf;
    while (fgets(buf.data(), buf.size(), p)) out += buf.data();
    pclose(p);
  }
  return out;
}

// Starts argv in `dir` (unless empty) with `env` added to this process's environment;
// its standard error goes to `errorFile` (unless empty), everything else to /dev/null.
inline pid_t Spawn(const std::vector<std::string>& argv, const std::vector<std::string>& env, const fs::path& dir,
                   const fs::path& errorFile = {}) {
  const pid_t pid = fork();
  if (pid != 0) return pid;
  if (!dir.empty() && chdir(dir.c_str()) != 0) _exit(127);
  for (const std::string& e : env) putenv(const_cast<char*>(e.c_str()));
  const int devnull = open("/dev/null", O_RDWR);
  const int err = errorFile.empty() ? devnull : open(errorFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  dup2(devnull, 0);
  dup2(devnull, 1);
  dup2(err < 0 ? devnull : err, 2);
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  execvp(args[0], args.data());
  _exit(127);
}

// The exit status, or -1 if the process is still running after `seconds`.  The waits in
// these tests are generous on purpose: they only bound a failing run, and a 2-core machine
// running sanitizer builds side by side takes many times an idle one's time to start a game.
inline int WaitExit(pid_t pid, double seconds) {
  const auto end = Clock::now() + std::chrono::duration<double>(seconds);
  do {
    int status = 0;
    if (waitpid(pid, &status, WNOHANG) == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  } while (Clock::now() < end);
  return -1;
}

inline void Stop(pid_t pid) {
  if (pid <= 0) return;
  kill(pid, SIGTERM);
  if (WaitExit(pid, 3) == -1) {
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
  }
}

class Xvfb {
 public:
  Xvfb() = default;
  Xvfb(const Xvfb&) = delete;
  Xvfb& operator=(const Xvfb&) = delete;
  ~Xvfb() { Stop(server_); }

  // Starts a 1024 by 768 server on a display of its own; false when it did not come up
  // within 30 s.
  bool Start() { return StartXvfb({}, server_, display_); }

  const std::string& display() const { return display_; }

  // What a program needs to show its window on this server: the SDL host's X11 driver,
  // scale 1, and a private runtime folder `runtimeDir` for the single-instance lock.
  std::vector<std::string> GameEnvironment(const fs::path& runtimeDir) const {
    return {"DISPLAY=" + display_, "SDL_VIDEODRIVER=x11", "ZENTIMULLO_SCALE=1", "XDG_RUNTIME_DIR=" + runtimeDir.string(),
            // In a sanitizer build the X and D-Bus client libraries leave allocations at exit
            // that are not ours; the headless tests check our own code for leaks.
            "ASAN_OPTIONS=detect_leaks=0"};
  }

  // The xwininfo line of the game's window, once it is mapped ("" after `seconds`).
  std::string WindowLine(double seconds) const {
    const auto end = Clock::now() + std::chrono::duration<double>(seconds);
    do {
      const std::string tree = Output("xwininfo -display " + display_ + " -root -tree 2>/dev/null");
      const size_t at = tree.find(std::string("\"") + kCaption + "\"");
      if (at != std::string::npos) {
        const size_t lineEnd = tree.find('\n', at);
        return tree.substr(at, lineEnd - at);
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    } while (Clock::now() < end);
    return "";
  }

  // Sends a press and release of `key` (an X key name: "z", "Down") to the game's window.
  void PressKey(const std::string& key) const {
    Output("DISPLAY=" + display_ + " xdotool search --name '" + kCaption + "' key --delay 120 --window %1 " + key +
           " 2>/dev/null");
  }

  // Writes the whole screen to `png`; false where ImageMagick's import is missing or fails.
  bool Screenshot(const fs::path& png) const {
    Output("import -display " + display_ + " -window root '" + png.string() + "' 2>/dev/null");
    return fs::exists(png) && fs::file_size(png) > 0;
  }

 private:
  std::string display_;
  pid_t server_ = -1;
};

}  // namespace gamewindow
