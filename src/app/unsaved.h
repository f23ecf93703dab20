// Unsaved pictures kept at the end of a run: a folder of picture files named
// by the UTC date and time they were kept, the newest 20 of them.
#pragma once

#include <filesystem>
#include <iosfwd>
#include <optional>
#include <string>
#include <vector>

#include "core/history.h"

namespace kolvex {

// How many kept pictures the folder holds at most.
constexpr int kUnsavedKept = 20;

// $XDG_STATE_HOME/kolvex/unsaved, or ~/.local/state/kolvex/unsaved when
// XDG_STATE_HOME is unset or empty (or not absolute); nullopt with neither
// (no HOME either).
std::optional<std::filesystem::path> unsavedFolder();

// Where pictures are kept, in the order tried: unsavedFolder(), then
// ~/.local/state/kolvex/unsaved, then $TMPDIR/kolvex-UID/unsaved (/tmp
// when TMPDIR is unset or not absolute), each once.
std::vector<std::filesystem::path> unsavedFolders();

// Writes the canvas of `picture` as a four-frame picture file named by the
// UTC date and time (2026-12-30_14-05-09Z.QZ1; _2, _3 ... when that name is
// taken) to `folder`, made (0700, with the folder above it) when missing,
// as a file only the user reads (0600), and removes all but the newest
// kUnsavedKept there (never the one just written). Pictures named by local
// time (no Z, kept by earlier versions) count as older than these. Tells on
// `err` where it went ("kolvex: the picture was not saved; it is kept in
// PATH"), or why it could not be written. Returns the path written.
std::optional<std::filesystem::path> keepUnsaved(const ScreenImage& picture,
                                                 const std::filesystem::path& folder,
                                                 std::ostream& err);
// The same in the first of `folders` where the picture can be written,
// saying of each one before it why not ("kolvex: cannot keep the picture
// in FOLDER: WHY"); where none can, "kolvex: the picture was not saved,
// and is lost".
std::optional<std::filesystem::path> keepUnsaved(const ScreenImage& picture,
                                                 const std::vector<std::filesystem::path>& folders,
                                                 std::ostream& err);

// Writes the canvas of `picture` to `path` as keepUnsaved writes a kept
// picture (through the atomic writer, in a folder only the user enters, a
// file only the user reads). Throws ProgramError when it cannot.
void writeUnsavedPicture(const ScreenImage& picture, const std::filesystem::path& path);

// Moves the picture file `file` (in `folder`) to a kept picture's name there,
// as keepUnsaved names one (never over another file), and removes all but
// the newest kUnsavedKept. Returns its new path; nullopt when it could not be
// moved (gone, or taken by another run meanwhile: `why` says which, empty
// when it is simply gone).
std::optional<std::filesystem::path> keepPictureFile(const std::filesystem::path& file,
                                                     const std::filesystem::path& folder,
                                                     std::string& why);

// The newest kept picture in `folder`, or in any of `folders`, if any.
std::optional<std::filesystem::path> newestUnsaved(const std::filesystem::path& folder);
std::optional<std::filesystem::path> newestUnsaved(
    const std::vector<std::filesystem::path>& folders);

}  // namespace kolvex
