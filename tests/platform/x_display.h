// A display number for a private X server in tests.
#pragma once

#include <unistd.h>

#include <string>

// The first of 100 display numbers from `first` .. `first` + `span` - 1, picked from the
// process id so that parallel runs keep apart, that no server holds; "" when all are taken.
inline std::string UnusedXDisplay(int first, int span) {
  for (int i = 0; i < 100; ++i) {
    const int n = first + (getpid() + i) % span;
    if (access(("/tmp/.X" + std::to_string(n) + "-lock").c_str(), F_OK) != 0) return ":" + std::to_string(n);
  }
  return "";
}
