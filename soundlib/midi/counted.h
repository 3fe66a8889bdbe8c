// A count with its noun, for the sentences import and export say: "1 note", "3 notes".
#pragma once

#include <cstdint>
#include <string>

namespace npdrx::midi {

inline std::string Counted(int64_t n, const char* one, const char* many) {
  return std::to_string(n) + " " + (n == 1 ? one : many);
}

}  // namespace npdrx::midi
