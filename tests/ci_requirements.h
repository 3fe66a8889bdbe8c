// A test that needs a program or file this machine lacks cannot run.  On a developer's
// machine it is skipped, with the reason; under CI=true it fails, since CI installs
// everything the tests need (scripts/deps.sh test) and a skip there would hide a missing
// install step.
#pragma once

#include <cstdlib>
#include <cstring>

#include <gtest/gtest.h>

inline bool RunningInCi() {
  const char* ci = std::getenv("CI");
  return ci != nullptr && std::strcmp(ci, "true") == 0;
}

// Ends the test: a skip, or a failure under CI=true.  `reason` says what is missing.
#define SKIP_OR_FAIL_IN_CI(reason)                                                          \
  do {                                                                                      \
    if (RunningInCi()) {                                                                    \
      FAIL() << (reason) << " (CI=true: every test must run; scripts/deps.sh test installs it)"; \
    } else {                                                                                \
      GTEST_SKIP() << (reason);                                                             \
    }                                                                                       \
  } while (0)
