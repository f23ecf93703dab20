// Placeholder: being written.
#include "platform/file_channels.h"
#include "platform/errors.h"

namespace kolvex {

// Complete before the constructor and destructor are defined, so the compiler knows the whole type
// when it builds or destroys members that own channels.
struct FileChannels::Channel {};
FileChannels::FileChannels() = default;
// Defaulted here and not in the class, at a point where Channel is complete.
FileChannels::~FileChannels() = default;
void FileChannels::open(std::string_view, int, FileMode) {}
void FileChannels::writeRecord(int, const std::vector<RecordItem>&) {}
std::string FileChannels::readText(int) {
  return {};
}
std::int32_t FileChannels::readInteger(int) {
  return 0;
}
float FileChannels::readSingle(int) {
  return 0;
}
void FileChannels::close(int) {}
void FileChannels::closeAll() {}
void FileChannels::abandonAll() {}
bool FileChannels::isOpen(int) const {
  return false;
}
double numberFromText(std::string_view) {
  return 0;
}

}  // namespace kolvex
