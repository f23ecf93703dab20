// The process's working folder and the mask of new files' permissions.
#pragma once

#include <string>

#include <sys/types.h>

namespace kolvex {

// Takes the permissions a new file gets from 0666 less `mask` (newFileMode).
void setFileMask(mode_t mask);

// Makes `folder` the working folder, made first when it is not there.
// false when it cannot be entered.
bool enterFolder(const std::string& folder);

}  // namespace kolvex
