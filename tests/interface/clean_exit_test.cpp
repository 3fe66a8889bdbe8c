// Returning from main while music plays, without DRGL_Trash, ends the process: 50 runs on
// each device path, none of which may hang or crash.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

namespace {

// Waits for `pid` until `end`; its wait status, or -1 (killed) when it was still running.
int WaitUntil(pid_t pid, std::chrono::steady_clock::time_point end) {
  int status = 0;
  while (waitpid(pid, &status, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() > end) {
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
      return -1;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return status;
}

TEST(CleanExit, ReturningFromMainWithoutTrashEndsTheProcess) {
  constexpr int kRuns = 50;
  for (const char* path : {"queued", "streaming"}) {
    std::vector<pid_t> runs;
    for (int i = 0; i < kRuns; ++i) {
      const pid_t pid = fork();
      ASSERT_GE(pid, 0);
      if (pid == 0) {
        setenv("NPDRX_AUDIO", "virtual", 1);
        execl(EXIT_WITHOUT_TRASH_PATH, EXIT_WITHOUT_TRASH_PATH, path, static_cast<char*>(nullptr));
        _exit(127);
      }
      runs.push_back(pid);
    }
    int ended = 0;
    // A bound for all of them on a loaded machine: each process runs for about 20 ms.
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    for (const pid_t pid : runs) {
      const int status = WaitUntil(pid, end);
      EXPECT_TRUE(status >= 0 && WIFEXITED(status) && WEXITSTATUS(status) == 0) << path << ": status " << status;
      ended += status >= 0;
    }
    EXPECT_EQ(ended, kRuns) << path;
  }
}

}  // namespace
