// Text for a terminal: its width, and a song's title as it shows it.  Titles are bytes: UTF-8 in newer songs,
// Shift_JIS in older ones (the compiler reads two-byte characters).  Text that is valid
// UTF-8 is shown as it is, text that is valid Shift_JIS is shown converted, and anything
// else byte by byte; either way nothing a terminal would act on gets through (\xNN).
#pragma once

#include <string>

namespace drx {

std::string TitleForTerminal(const std::string& bytes);

// The width in cells of the terminal on descriptor `fd`; 0 when it is none (a pipe, a file).
int TerminalColumns(int fd);

// `text` (UTF-8, as TitleForTerminal gives it) cut to at most `cells` terminal cells,
// ending in "..." where it was cut; "" when not even that fits.
std::string FitToCells(const std::string& text, int cells);

}  // namespace drx
