// The process's working folder, the mask of new files' permissions, and
// folders and names taken for files of one's own, and moving a file to a
// free name.
#pragma once

#include <string>

#include <sys/types.h>

namespace kolvex {

// Takes the permissions a new file gets from 0666 less `mask` (newFileMode).
void setFileMask(mode_t mask);

// Makes `folder` the working folder, made first when it is not there.
// false when it cannot be entered.
bool enterFolder(const std::string& folder);

// Makes sure that `path` and the folders above it up to `levels` of them in
// all (2: "kolvex/unsaved") are folders of the user's own that only the
// user may enter: each made with mode 0700 when missing (what lies above
// them with create_directories), narrowed to 0700 when wider. A link at any
// of them is refused (ELOOP), so is a file that is no folder (ENOTDIR) or
// a folder of somebody else's (EPERM). With `make` false nothing is made or
// changed, only looked at. 0, or the errno.
int privateFolder(const std::string& path, int levels, bool make);

// `path` with the user's home folder ($HOME) at its start written "~", as
// a title shows a folder: "/home/ann/Pictures" is "~/Pictures".
std::string withHomeAsTilde(const std::string& path);

// The user's own folder NAME-UID in the temporary folder: $TMPDIR, or /tmp
// when TMPDIR is unset or not absolute. Only named, not made.
std::string userTempFolder(const std::string& name);

// Takes the name `path` for a file of the caller's own: makes it, empty,
// with permissions `mode`, only if nothing (not even a link) has that name,
// so that of several runs taking one name at once only one gets it. The
// file is then written whole through the atomic writer, which keeps its
// permissions. 0, or the errno (EEXIST: the name is taken).
int reserveFile(const std::string& path, mode_t mode);

// Renames `from` to `to` only when `to` is not there (atomically: two runs
// never take one name). 0, or the errno (EEXIST: `to` is taken; ENOENT:
// `from` is gone).
int renameIfFree(const std::string& from, const std::string& to);

}  // namespace kolvex
