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
// A name in code page 437 (a file name typed into the program) as UTF-8:
// the bytes below 0x80 as they are (ASCII, and the control bytes a name
// may not show as glyphs), each byte from 0x80 up as its character.
std::string cp437NameToUtf8(std::string_view name);
// `text` as it is when it is UTF-8; else, as a name that was written in
// code page 437 (by an earlier version), cp437NameToUtf8 of it.
std::string utf8OrCp437(std::string_view text);

}  // namespace kolvex
