// drx run as a child process the way a user runs it: its own environment additions, its
// standard output and error captured in files, signals sent to it, and every wait bounded
// so that a tool that hangs fails the test instead of holding it.
#pragma once

#include <signal.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

namespace drx::testing {

namespace fs = std::filesystem;

inline std::string ReadText(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline void WriteText(const fs::path& path, const std::string& text) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

class DrxProcess {
 public:
  // Starts `drx ARGS...` with `environment` ("NAME=value" entries) added to the test's own;
  // `setUp`, when given, runs in the child just before drx starts (to close or replace a
  // descriptor, set a limit).
  DrxProcess(const fs::path& dir, const std::vector<std::string>& args, const std::vector<std::string>& environment = {},
             const std::function<void()>& setUp = nullptr)
      : out_(dir / ("stdout." + std::to_string(++count_))), err_(dir / ("stderr." + std::to_string(count_))) {
    pid_ = fork();
    if (pid_ == 0) {
      for (const std::string& e : environment) putenv(const_cast<char*>(e.c_str()));
      if (!freopen(out_.c_str(), "w", stdout) || !freopen(err_.c_str(), "w", stderr)) _exit(126);
      if (setUp) setUp();
      std::vector<char*> argv{const_cast<char*>(DRX_PATH)};
      for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
      argv.push_back(nullptr);
      execv(DRX_PATH, argv.data());
      _exit(127);
    }
  }
  ~DrxProcess() {
    if (pid_ > 0 && !exited_) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
  }
  DrxProcess(const DrxProcess&) = delete;
  DrxProcess& operator=(const DrxProcess&) = delete;

  std::string Out() const { return ReadText(out_); }
  std::string Err() const { return ReadText(err_); }

  // True once `text` stands in the output (stderr when `onStderr`) `times` times, false
  // when the bound passed or the process ended first.
  bool WaitFor(const std::string& text, bool onStderr, std::chrono::milliseconds bound, int times = 1) {
    const auto end = std::chrono::steady_clock::now() + bound;
    for (;;) {
      if (Count(onStderr ? Err() : Out(), text) >= times) return true;
      if (Exited() || std::chrono::steady_clock::now() > end) return Count(onStderr ? Err() : Out(), text) >= times;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
  }

  void Signal(int signal) { kill(pid_, signal); }

  // True once drx catches `signal` (its handler is in place, as /proc shows), false when
  // the bound passed or it ended first.
  bool WaitForHandler(int signal, std::chrono::milliseconds bound) {
    const auto end = std::chrono::steady_clock::now() + bound;
    while (!Exited() && std::chrono::steady_clock::now() < end) {
      std::ifstream status("/proc/" + std::to_string(pid_) + "/status");
      for (std::string line; std::getline(status, line);)
        if (line.rfind("SigCgt:", 0) == 0 && (std::stoull(line.substr(7), nullptr, 16) >> (signal - 1) & 1)) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
  }

  // The exit status, or 256 + the signal that killed it (told apart from a tidy exit with
  // 128 + its number); -1 when it was still running after `bound` (it is then killed).
  int Wait(std::chrono::milliseconds bound) {
    const auto end = std::chrono::steady_clock::now() + bound;
    while (!Exited()) {
      if (std::chrono::steady_clock::now() > end) {
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
        exited_ = true;
        return -1;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return WIFEXITED(status_) ? WEXITSTATUS(status_) : 256 + WTERMSIG(status_);
  }

 private:
  static int Count(const std::string& in, const std::string& text) {
    int n = 0;
    for (size_t at = in.find(text); at != std::string::npos; at = in.find(text, at + text.size())) ++n;
    return n;
  }
  bool Exited() {
    if (exited_) return true;
    if (pid_ <= 0 || waitpid(pid_, &status_, WNOHANG) != pid_) return pid_ <= 0;
    exited_ = true;
    return true;
  }

  static inline int count_ = 0;
  fs::path out_, err_;
  pid_t pid_ = -1;
  bool exited_ = false;
  int status_ = 0;  // the raw wait status once it has exited
};

// Runs drx to its end (at most `bound`) and returns its exit status as Wait does.
inline int RunDrx(const fs::path& dir, const std::vector<std::string>& args, std::string* out = nullptr,
                  std::string* err = nullptr, std::chrono::milliseconds bound = std::chrono::seconds(60)) {
  DrxProcess p(dir, args);
  const int status = p.Wait(bound);
  if (out) *out = p.Out();
  if (err) *err = p.Err();
  return status;
}

// The bytes of the hidden part ".NAME.XXXXXX" drx is writing in `dir` before it becomes
// NAME, or -1 when there is none.
inline int64_t PartWritten(const fs::path& dir, const std::string& name) {
  std::error_code error;
  for (const fs::directory_entry& e : fs::directory_iterator(dir, error)) {
    if (e.path().filename().string().rfind("." + name + ".", 0) != 0) continue;
    const uintmax_t size = fs::file_size(e.path(), error);
    if (!error) return static_cast<int64_t>(size);
  }
  return -1;
}

// A scratch folder per test, removed afterwards.
class ScratchDir {
 public:
  ScratchDir() : path_(fs::temp_directory_path() / ("drx_test_" + std::to_string(getpid()) + "_" + std::to_string(++n_))) {
    fs::create_directories(path_);
  }
  ~ScratchDir() { fs::remove_all(path_); }
  const fs::path& path() const { return path_; }
  fs::path operator/(const std::string& name) const { return path_ / name; }

 private:
  static inline int n_ = 0;
  fs::path path_;
};

}  // namespace drx::testing
