// The process's working folder, the mask of new files' permissions, and
// names taken for files of one's own.
#pragma once

#include <string>

#include <sys/types.h>

namespace kolvex {

// Takes the permissions a new file gets from 0666 less `mask` (newFileMode).
void setFileMask(mode_t mask);

// Makes `folder` the working folder, made first when it is not there.
// false when it cannot be entered.
bool enterFolder(const std::string& folder);

// Takes the name `path` for a file of the caller's own: makes it, empty,
// with permissions `mode`, only if nothing (not even a link) has that name,
// so that of several runs taking one name at once only one gets it. The
// file is then written whole through the atomic writer, which keeps its
// permissions. 0, or the errno (EEXIST: the name is taken).
int reserveFile(const std::string& path, mode_t mode);

}  // namespace kolvex
