// Placeholder: being written.
#include "files/picture_file.h"

namespace kolvex {

const std::array<FrameRect, 4> kFrames = {{{"FRAME1", 56, 33, 345, 231},
                                           {"FRAME2", 346, 33, 634, 231},
                                           {"FRAME3", 56, 232, 345, 429},
                                           {"FRAME4", 346, 232, 634, 429}}};
void saveFrames(Program&, const std::string&, const std::string&) {}
void loadPicture(Program&, const std::string&) {}
void loadLegacyPicture(Program&, const std::string&, float, float) {}

}  // namespace kolvex
