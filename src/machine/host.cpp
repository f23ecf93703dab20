#include "machine/host.h"

namespace kolvex {

std::string windowTitle(const PictureStatus& status) {
  const std::string program = "Kolvex 2.0";
  if (status.name.empty()) return (status.changed ? "*" : "") + program;
  const std::string folder = status.folder.empty() ? "" : " (" + status.folder + ")";
  return (status.changed ? "*" : "") + status.name + folder + " \u2014 " + program;
}

}  // namespace kolvex
