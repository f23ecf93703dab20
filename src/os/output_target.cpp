/*
 * Finds out what an output name stands for before anything is written. resolveOutputTarget records
 * the path behind a link, the mode for the new file and a reason to refuse, which refusalText puts
 * into words. A missing name is no refusal.
 */
#include "os/output_target.h"

#include <cerrno>
#include <cstdlib>

#include <sys/stat.h>
#include <unistd.h>

#include "os/atomic_file.h"

namespace kolvex {

OutputTarget resolveOutputTarget(const std::string& name) {
  OutputTarget target;
  target.path = name;
  // What the name is, once: a link is looked at again where it leads.
  struct stat st;
  target.exists = ::lstat(name.c_str(), &st) == 0;
  target.error = target.exists ? 0 : errno;
  if (target.exists && S_ISLNK(st.st_mode)) {
    // realpath fails on a link that leads nowhere; the path then stays the link's own, and the
    // stat below reports it missing.
    if (char* real = ::realpath(name.c_str(), nullptr)) {
      target.path = real;
      std::free(real);
    }
    target.exists = ::stat(target.path.c_str(), &st) == 0;
    target.error = target.exists ? 0 : errno;
  }
  if (!target.exists || !S_ISREG(st.st_mode)) {
    target.mode = newFileMode();
    // Without a file st holds nothing usable, so the identity is left unset.
    if (!target.exists) return target;
  } else {
    target.mode = st.st_mode & 07777;
  }
  target.identity = {static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)};
  if (S_ISDIR(st.st_mode)) {
    target.refusal = OutputTarget::Refusal::Folder;
  } else if (!S_ISREG(st.st_mode)) {
    // Renaming over a file needs rights on its folder only, so a read-only file could be replaced
    // without this test.
    target.refusal = OutputTarget::Refusal::NotPlain;
  } else if (::access(target.path.c_str(), W_OK) != 0) {
    target.refusal = OutputTarget::Refusal::NotWritable;
    target.error = errno;
  }
  return target;
}

std::string refusalText(const OutputTarget& target) {
  switch (target.refusal) {
    case OutputTarget::Refusal::Folder:
      return errorText(EISDIR);
    case OutputTarget::Refusal::NotPlain:
      return "not a plain file";
    case OutputTarget::Refusal::NotWritable:
      return errorText(target.error);
    case OutputTarget::Refusal::None:
      break;
  }
  return "";
}

}  // namespace kolvex
