// Placeholder: being written.
#include "platform/screen.h"
#include "platform/errors.h"

namespace kolvex {

Screen::Screen() {}
// Each row is rounded up to whole bytes and counted four times, and a fixed 4 bytes come on top:
// for 629 x 24 that is 79 * 4 * 24 + 4 = 7588. The height is widened to size_t first, so the
// product is formed in that type and not in int.
std::size_t imageBlockBytes(int width, int height) {
  return 4 + static_cast<std::size_t>(height) * 4 * ((width + 7) / 8);
}
void Screen::setMode(int m) {
  mode_ = m;
  touch();
}
void Screen::clear() {}
void Screen::pset(double, double, double) {}
void Screen::line(double, double, double, double, double) {}
void Screen::box(double, double, double, double, double) {}
void Screen::fillBox(double, double, double, double, double) {}
void Screen::circle(double, double, double, double) {}
void Screen::floodFill(double, double, double, double) {}
void Screen::copyOut(double, double, double, double, std::span<std::int32_t>) {}
void Screen::copyOut(double, double, double, double, std::span<std::int16_t>) {}
void Screen::put(double, double, std::span<const std::int32_t>, PutAction) {}
void Screen::put(double, double, std::span<const std::int16_t>, PutAction) {}
void Screen::setDac(int, int, int, int) {}
void Screen::setTextColour(double c) {
  // The cast drops the fraction toward zero, so 7.9 is kept as 7.
  textColour_ = static_cast<int>(c);
}
void Screen::locate(double, double) {}
void Screen::print(std::string_view, bool) {}
void Screen::printNumber(long, bool) {}
void Screen::newLineIfNeeded() {}
std::uint8_t Screen::pixel(int, int) const {
  return 0;
}
Screen::Snapshot Screen::snapshot() const {
  return {};
}
void Screen::restore(const Snapshot&) {}
void Screen::scrollUp() {}
void Screen::putGlyph(int, int, unsigned char) {}
// Static storage keeps the span that glyph returns valid after the call.
static const std::uint8_t kBlank[16] = {};
std::span<const std::uint8_t, 16> glyph(unsigned char) {
  return std::span<const std::uint8_t, 16>(kBlank, 16);
}

}  // namespace kolvex
