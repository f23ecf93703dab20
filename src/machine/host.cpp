/*
 * Builds the host's window titles as UTF-8 text, each ending in the same program title.
 */
#include "machine/host.h"

namespace kolvex {

namespace {
constexpr const char* kProgramTitle = "Kolvex 2.0";
}  // namespace

std::string windowTitle(const PictureStatus& status) {
  // Without a name any folder is ignored, so a changed picture gives "*Kolvex 2.0".
  if (status.name.empty()) return (status.changed ? "*" : "") + std::string(kProgramTitle);
  const std::string folder = status.folder.empty() ? "" : " (" + status.folder + ")";
  return (status.changed ? "*" : "") + status.name + folder + " \u2014 " + kProgramTitle;
}

std::string noteTitle(const std::string& note) {
  return note + " \u2014 " + kProgramTitle;
}

}  // namespace kolvex
