// The numbers the page and the web host tell each other things by: the
// kinds of event the page queues for the program's reads, the requests a
// request event carries, and the first line of the page's own picture file.
// The build writes the same into a module for the page's JavaScript
// (devtools/page_numbers.cpp): this header is the one place they are given.
#pragma once

#include <string_view>

namespace kolvex::page {

// X(name, number) for each kind of event; after it, what the event carries.
#define KOLVEX_PAGE_EVENT_KINDS(X)                                                 \
  X(Move, 1)    /* values: x, y */                                                 \
  X(Buttons, 2) /* values: x, y, the button bits after the change */               \
  X(Text, 3)    /* text: one typed character, UTF-8 */                             \
  X(KeyName, 4) /* text: the name of a key that is no character ("Enter", "Up") */ \
  X(Request, 5) /* values: the request (below); text: the file's path for Open */

// X(name, number) for each request the user makes of the host.
#define KOLVEX_PAGE_REQUESTS(X) \
  X(Undo, 1)                    \
  X(Redo, 2)                    \
  X(Open, 3)                    \
  X(Save, 4)

#define KOLVEX_PAGE_ENUMERATOR(name, number) name = number,
enum class EventKind : int {
  None = 0,  // the page has nothing queued
  KOLVEX_PAGE_EVENT_KINDS(KOLVEX_PAGE_ENUMERATOR)
};
enum class RequestKind : int { None = 0, KOLVEX_PAGE_REQUESTS(KOLVEX_PAGE_ENUMERATOR) };
#undef KOLVEX_PAGE_ENUMERATOR

// The page's own form of a picture's canvas, for a picture it kept in the
// browser: this line, the width and height in decimal and "\n", then one
// byte per pixel, its colour number, row by row (app/web_main.cpp reads it).
inline constexpr std::string_view kCanvasFileMagic = "KOLVEX CANVAS\n";

}  // namespace kolvex::page
