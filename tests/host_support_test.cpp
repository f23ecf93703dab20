// The pieces the window hosts share: the pointer queue, the presentation's view
// and its conversion to colour pixels.
#include "hosts/common/host_support.h"

#include <gtest/gtest.h>

#include <array>
#include <vector>

namespace kolvex {
namespace {

TEST(HostSupport, QueueKeepsPressAndReleaseBetweenTwoReadsApart) {
  PointerQueue queue;
  queue.moveTo(10, 20);
  EXPECT_TRUE(queue.changeButtons(30, 40, 1));
  EXPECT_FALSE(queue.changeButtons(31, 41, 1));  // no change: nothing queued, but moved
  EXPECT_TRUE(queue.changeButtons(32, 42, 0));
  queue.moveTo(50, 60);

  PointerSample press = queue.read();
  EXPECT_EQ(press.x, 30);
  EXPECT_EQ(press.y, 40);
  EXPECT_EQ(press.buttons, 1);
  PointerSample release = queue.read();
  EXPECT_EQ(release.x, 32);
  EXPECT_EQ(release.y, 42);
  EXPECT_EQ(release.buttons, 0);
  EXPECT_FALSE(queue.hasChanges());
  PointerSample now = queue.read();  // drained: the pointer as it is
  EXPECT_EQ(now.x, 50);
  EXPECT_EQ(now.y, 60);
  EXPECT_EQ(now.buttons, 0);
}

TEST(HostSupport, QueueClampsIntoTheScreenAndStaysBounded) {
  PointerQueue queue;
  queue.moveTo(-5, 9999);
  EXPECT_EQ(queue.x(), 0);
  EXPECT_EQ(queue.y(), kScreenHeight - 1);

  for (std::size_t i = 0; i < PointerQueue::kMaxChanges + 10; ++i)
    queue.changeButtons(1, 1, static_cast<int>(i % 2 == 0 ? 1 : 0));
  std::size_t reads = 0;
  while (queue.hasChanges()) {
    queue.read();
    ++reads;
  }
  EXPECT_EQ(reads, PointerQueue::kMaxChanges);
  EXPECT_EQ(queue.read().buttons, 0);  // the newest state after all
}

TEST(HostSupport, ClicksWhileWaitingForAKeyAreNotQueued) {
  PointerQueue queue;
  queue.changeButtons(5, 5, 1);  // made before the wait: dropped by it
  {
    PointerQueue::KeyWait waiting(queue);
    EXPECT_FALSE(queue.hasChanges());
    EXPECT_TRUE(queue.changeButtons(7, 7, 0));
    EXPECT_TRUE(queue.changeButtons(7, 7, 2));
    EXPECT_FALSE(queue.hasChanges());
  }
  EXPECT_EQ(queue.read().buttons, 2);  // only the state is kept
  queue.changeButtons(8, 8, 0);
  EXPECT_TRUE(queue.hasChanges());  // queueing again after the wait
}

TEST(HostSupport, ViewClampsThePointerIntoTheDriversRange) {
  struct Case {
    PointerRange range;
    int x, y, wantX, wantY;
  };
  const Case cases[] = {
      {{100, 200, 50, 60}, 150, 55, 150, 55},  // inside
      {{100, 200, 50, 60}, 10, 400, 100, 60},  // below the minimum, above the maximum
      {{100, 200, 50, 60}, 639, 0, 200, 50},
      {{300, 100, 70, 20}, 500, 0, 300, 70},  // maximum below minimum: the minimum
  };
  for (const Case& c : cases) {
    Presentation presentation;
    presentation.generation = 7;
    presentation.pointerShown = true;
    presentation.pointerRange = c.range;
    PresentedView view = viewOf(presentation, c.x, c.y);
    EXPECT_EQ(view.generation, 7u);
    EXPECT_TRUE(view.pointerShown);
    EXPECT_EQ(view.pointerX, c.wantX) << c.x << "," << c.y;
    EXPECT_EQ(view.pointerY, c.wantY) << c.x << "," << c.y;
  }
  Presentation hidden;
  hidden.pointerShown = false;
  EXPECT_EQ(viewOf(hidden, 123, 45), PresentedView{});  // a hidden pointer has no place
}

TEST(HostSupport, LatestFrameNotesOnlyWhatLooksNew) {
  std::vector<std::uint8_t> pixels(kScreenWidth * kScreenHeight);
  std::array<Rgb6, 16> palette{};
  Presentation presentation;
  presentation.pixels = pixels.data();
  presentation.palette = palette.data();
  presentation.generation = 1;
  presentation.pointerShown = true;

  LatestPresentation latest;
  EXPECT_FALSE(latest.drawable());
  latest.present(presentation, 10, 10);
  EXPECT_TRUE(latest.drawable());
  EXPECT_TRUE(latest.takeChanged());
  EXPECT_FALSE(latest.takeChanged());
  latest.present(presentation, 10, 10);  // the same again
  EXPECT_FALSE(latest.takeChanged());
  latest.present(presentation, 11, 10);  // the pointer moved
  EXPECT_TRUE(latest.takeChanged());
  presentation.generation = 2;  // the screen changed
  latest.present(presentation, 11, 10);
  EXPECT_TRUE(latest.takeChanged());
  presentation.palette = nullptr;
  latest.present(presentation, 11, 10);
  EXPECT_FALSE(latest.drawable());
}

TEST(HostSupport, ConvertFrameGoesThroughThePaletteInBothFormats) {
  std::vector<std::uint8_t> pixels(kScreenWidth * kScreenHeight, 0);
  pixels[0] = 4;                                         // top-left: colour 4
  pixels[kScreenWidth * kScreenHeight - 1] = 0x10 | 14;  // bottom-right: 14 (high bits ignored)
  std::array<Rgb6, 16> palette{};
  palette[4] = {42, 0, 0};
  palette[14] = {63, 63, 21 | 64};  // levels beyond 6 bits are masked
  Presentation presentation;
  presentation.pixels = pixels.data();
  presentation.palette = palette.data();

  const std::size_t row = kScreenWidth + 3;  // rows padded, as a texture's may be
  std::vector<std::uint32_t> out(row * kScreenHeight, 0xDEADBEEF);
  convertScreen(presentation, PixelFormat::kArgb8888, out.data(), row);
  EXPECT_EQ(out[0], 0xFFAA0000u);
  EXPECT_EQ(out[1], 0xFF000000u);
  EXPECT_EQ(out[(kScreenHeight - 1) * row + kScreenWidth - 1], 0xFFFFFF55u);
  EXPECT_EQ(out[kScreenWidth], 0xDEADBEEFu);  // the padding is left alone

  std::vector<std::uint32_t> rgba(kScreenWidth * kScreenHeight);
  convertScreen(presentation, PixelFormat::kRgba, rgba.data());
  EXPECT_EQ(rgba[0], 0xFF0000AAu);
  EXPECT_EQ(rgba.back(), 0xFF55FFFFu);
}

// A rectangle converted alone gives what the whole conversion gives there
// and leaves every other pixel alone; one reaching off the screen is cut.
TEST(HostSupport, ConvertScreenWritesOnlyTheRectangleAsked) {
  std::vector<std::uint8_t> pixels(kScreenWidth * kScreenHeight);
  for (std::size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<std::uint8_t>(i * 7 % 16);
  std::array<Rgb6, 16> palette{};
  for (int i = 0; i < 16; ++i) palette[i] = {static_cast<std::uint8_t>(i * 4), 1, 2};
  Presentation presentation;
  presentation.pixels = pixels.data();
  presentation.palette = palette.data();
  std::vector<std::uint32_t> whole(kScreenWidth * kScreenHeight);
  convertScreen(presentation, PixelFormat::kRgba, whole.data());

  const PixelRect rects[] = {
      {0, 0, 1, 1},                                                        // the first pixel
      {kScreenWidth - 1, kScreenHeight - 1, kScreenWidth, kScreenHeight},  // the last
      {100, 50, 333, 51},                                                  // part of a row
      {600, 400, kScreenWidth + 20, kScreenHeight + 9},                    // off the corner
      {-5, -5, 3, 2},                                                      // before the start
      {10, 10, 10, 20},                                                    // empty
  };
  for (const PixelRect& rect : rects) {
    std::vector<std::uint32_t> out(whole.size(), 0xDEADBEEF);
    convertScreen(presentation, PixelFormat::kRgba, out.data(), kScreenWidth, rect);
    for (int y = 0; y < kScreenHeight; ++y) {
      for (int x = 0; x < kScreenWidth; ++x) {
        const std::size_t i = static_cast<std::size_t>(y) * kScreenWidth + x;
        const bool in = x >= rect.x0 && x < rect.x1 && y >= rect.y0 && y < rect.y1;
        ASSERT_EQ(out[i], in ? whole[i] : 0xDEADBEEFu)
            << "rect " << rect.x0 << "," << rect.y0 << "-" << rect.x1 << "," << rect.y1 << " at "
            << x << "," << y;
      }
    }
  }
}

}  // namespace
}  // namespace kolvex
