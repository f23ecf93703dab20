// The process's working folder, the mask of new files' permissions, and
// moving a file to a free name.
#pragma once

#include <string>

#include <sys/types.h>

namespace kolvex {

// Takes the permissions a new file gets from 0666 less `mask` (newFileMode).
void setFileMask(mode_t mask);

// Makes `folder` the working folder, made first when it is not there.
// false when it cannot be entered.
bool enterFolder(const std::string& folder);

// Renames `from` to `to` only when `to` is not there (atomically: two runs
// never take one name). 0, or the errno (EEXIST: `to` is taken; ENOENT:
// `from` is gone).
int renameIfFree(const std::string& from, const std::string& to);

}  // namespace kolvex
