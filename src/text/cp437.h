// Code page 437, the machine's character set, and UTF-8, the world's.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace kolvex {

// Converts UTF-8 text to code page 437 characters; characters it has no
// place for become '?'.
std::string utf8ToCp437(std::string_view text);
// The code page 437 character of `text` when it is exactly one UTF-8
// character that has a place there.
std::optional<unsigned char> cp437OfCharacter(std::string_view text);
// One code page 437 character as UTF-8.
std::string cp437ToUtf8(unsigned char ch);

}  // namespace kolvex
