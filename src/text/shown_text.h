// User-given text (a file name, a word of a script or of the command line)
// as a message shows it: never a byte that a terminal would act on, never a
// line end that would split the message, never more than a line's worth.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace kolvex {

// How many bytes of a text a message shows at most.
constexpr std::size_t kShownTextLimit = 200;

// `text` with what is not printable written out: a line end, a tab and a
// carriage return as \n, \t and \r, a backslash as \\, and every other
// control character (C0, DEL, C1), direction mark or override, and byte
// that is not UTF-8 as \xHH. Printable UTF-8 stays as it is. A text of more
// than `limit` bytes is cut at a character's end, with "..." and its whole
// length after it ("...(1048576 bytes)").
std::string shownText(std::string_view text, std::size_t limit = kShownTextLimit);

}  // namespace kolvex
