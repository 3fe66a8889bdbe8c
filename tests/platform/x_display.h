// A private X server for tests.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

// A 1024 by 768 Xvfb (no TCP; `extra` arguments after), on a display it picks itself: the
// server takes the first free one and tells it once it listens, so tests run side by side
// (or two test runs on one machine) never race for a display. Gives the server's process
// and ":N"; false when it did not come up within 30 s.
inline bool StartXvfb(const std::vector<std::string>& extra, pid_t& server, std::string& display) {
  int fds[2];
  if (pipe(fds) != 0) return false;
  server = fork();
  if (server == 0) {
    close(fds[0]);
    const int devnull = open("/dev/null", O_RDWR);
    dup2(devnull, 0);
    dup2(devnull, 1);
    dup2(devnull, 2);
    std::vector<std::string> argv = {"Xvfb", "-displayfd", std::to_string(fds[1]), "-screen", "0", "1024x768x24",
                                     "-nolisten", "tcp"};
    argv.insert(argv.end(), extra.begin(), extra.end());
    std::vector<char*> args;
    for (std::string& a : argv) args.push_back(a.data());
    args.push_back(nullptr);
    execvp(args[0], args.data());
    _exit(127);
  }
  close(fds[1]);
  std::string number;
  pollfd ready = {fds[0], POLLIN, 0};
  char c = 0;
  while (server > 0 && poll(&ready, 1, 30000) == 1 && read(fds[0], &c, 1) == 1 && c != '\n') number += c;
  close(fds[0]);
  if (c != '\n' || number.empty()) {
    if (server > 0) {
      kill(server, SIGKILL);
      waitpid(server, nullptr, 0);
    }
    server = -1;
    return false;
  }
  display = ":" + number;
  return true;
}
