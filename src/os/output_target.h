// Where a file about to be written goes, and whether it may go there.
//
// Only a plain file that may be written is replaced: never a folder, a
// device, a pipe or a file the user may not write (access(): the superuser
// may write any file, as saves let him). A link is followed to the file it names, so
// that the file and not the link is replaced. Every writer (saves,
// recordings, screenshots, state records, converted files) asks here before
// it starts the file that takes the target's place, and takes its
// permissions from here.
#pragma once

#include <string>

#include <sys/types.h>

#include "os/read_file.h"

namespace kolvex {

struct OutputTarget {
  // Why the target may not be replaced.
  enum class Refusal { None, Folder, NotPlain, NotWritable };

  std::string path;  // the file to replace: the name as given, or where its link leads
  bool exists = false;
  Refusal refusal = Refusal::None;
  // The errno of why an existing file may not be written (NotWritable), or
  // of why there is no file (ENOENT, ENOTDIR, ...).
  int error = 0;
  // The new file's permissions: an existing plain file's, or newFileMode().
  mode_t mode = 0;
  FileIdentity identity;  // of the existing file
};

// Looks at what the name `name` stands for, once.
OutputTarget resolveOutputTarget(const std::string& name);

// Why `target` may not be replaced, in words ("Is a directory", "not a plain
// file", "Permission denied"); "" when it may.
std::string refusalText(const OutputTarget& target);

}  // namespace kolvex
