// Unsaved pictures kept at the end of a run: a folder of picture files named
// by the date and time they were kept, the newest 20 of them.
#pragma once

#include <filesystem>
#include <iosfwd>
#include <optional>
#include <string>

#include "core/history.h"

namespace kolvex {

// How many kept pictures the folder holds at most.
constexpr int kUnsavedKept = 20;

// $XDG_STATE_HOME/kolvex/unsaved, or ~/.local/state/kolvex/unsaved when
// XDG_STATE_HOME is unset or empty (or not absolute); nullopt with neither
// (no HOME either).
std::optional<std::filesystem::path> unsavedFolder();

// Writes the canvas of `picture` as a four-frame picture file named by the
// local date and time (2026-12-30_14-05-09.QZ1; _2, _3 ... when that name is
// taken) to `folder`, which is made when missing, and removes all but the
// newest kUnsavedKept there. Tells on `err` where it went
// ("kolvex: the picture was not saved; it is kept in PATH"), or why it could
// not be written. Returns the path written.
std::optional<std::filesystem::path> keepUnsaved(const ScreenImage& picture,
                                                 const std::filesystem::path& folder,
                                                 std::ostream& err);

// Writes the canvas of `picture` to `path` as keepUnsaved writes a kept
// picture (through the atomic writer). Throws ProgramError when it cannot.
void writeUnsavedPicture(const ScreenImage& picture, const std::filesystem::path& path);

// Moves the picture file `file` (in `folder`) to a kept picture's name there,
// as keepUnsaved names one (never over another file), and removes all but
// the newest kUnsavedKept. Returns its new path; nullopt when it could not be
// moved (gone, or taken by another run meanwhile: `why` says which, empty
// when it is simply gone).
std::optional<std::filesystem::path> keepPictureFile(const std::filesystem::path& file,
                                                     const std::filesystem::path& folder,
                                                     std::string& why);

// The newest kept picture in `folder`, if any.
std::optional<std::filesystem::path> newestUnsaved(const std::filesystem::path& folder);

}  // namespace kolvex
