/*
 * Turns raw title bytes into text that is fit to print and to measure. TitleForTerminal picks the
 * encoding by trial and passes the result through the escaper; FitToCells then shortens such text
 * by display width, not bytes, to a limit that may come from TerminalColumns.
 */
#include "tools/drx/terminal_text.h"

#include <iconv.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <vector>

#include "soundlib/compiler/diagnostic.h"
#include "soundlib/compiler/display_width.h"

namespace drx {
namespace {

bool ValidUtf8(const std::string& s) {
  const uint8_t* p = reinterpret_cast<const uint8_t*>(s.data());
  for (size_t i = 0; i < s.size();) {
    const npdrx::Utf8Char c = npdrx::DecodeUtf8(p + i, s.size() - i);
    if (!c.valid) return false;
    i += static_cast<size_t>(c.bytes);
  }
  return true;
}

// The whole of `bytes` as Shift_JIS converted to UTF-8, or false when it is not Shift_JIS.
bool FromShiftJis(const std::string& bytes, std::string* utf8) {
  iconv_t convert = iconv_open("UTF-8", "SHIFT_JIS");
  if (convert == reinterpret_cast<iconv_t>(-1)) return false;
  // Three bytes out for each byte in is enough: a one-byte half-width katakana becomes three in
  // UTF-8.
  std::vector<char> in(bytes.begin(), bytes.end()), out(bytes.size() * 3 + 4);
  char* from = in.data();
  char* to = out.data();
  size_t left = in.size(), room = out.size();
  // A bad or incomplete sequence makes iconv return -1, and then `utf8` stays untouched.
  const bool whole = iconv(convert, &from, &left, &to, &room) != static_cast<size_t>(-1) && left == 0;
  iconv_close(convert);
  if (whole) utf8->assign(out.data(), static_cast<size_t>(to - out.data()));
  return whole;
}

}  // namespace

int TerminalColumns(int fd) {
  winsize size{};
  if (!isatty(fd) || ioctl(fd, TIOCGWINSZ, &size) != 0) return 0;
  return size.ws_col;
}

std::string FitToCells(const std::string& text, int cells) {
  const uint8_t* p = reinterpret_cast<const uint8_t*>(text.data());
  int used = 0;
  size_t cut = std::string::npos;  // where "..." would go
  for (size_t i = 0; i < text.size();) {
    const npdrx::Utf8Char c = npdrx::DecodeUtf8(p + i, text.size() - i);
    const int width = c.valid ? npdrx::DisplayWidth(c.code) : 1;
    // Remembers the first character that would leave no room for the dots. With 10 cells and 12
    // ASCII letters, `cut` is 7 and the result 7 letters plus "..."; exactly 10 letters come back
    // whole.
    if (cut == std::string::npos && used + width > cells - 3) cut = i;
    if (used + width > cells) return cells >= 3 ? text.substr(0, cut) + "..." : "";
    used += width;
    i += static_cast<size_t>(c.bytes);
  }
  return text;
}

std::string TitleForTerminal(const std::string& bytes) {
  std::string utf8;
  // UTF-8 must be tried first, as its bytes can also pass as Shift_JIS: C3 A9 is one accented
  // letter or two katakana.
  if (!ValidUtf8(bytes) && FromShiftJis(bytes, &utf8)) return npdrx::EscapeForTerminal(utf8);
  return npdrx::EscapeForTerminal(bytes);
}

}  // namespace drx
