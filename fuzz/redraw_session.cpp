/*
 * Takes a Screen and a window through steps picked by a Choices, and at each render compares a
 * window redrawn from damage with one painted whole. A step draws on the screen, changes the
 * wanted overlays, adds damage, swaps the window or renders. present() gathers the screen's damage
 * in pending_, render() hands it with the overlay moves to drawDamage, and check() compares the
 * buffers. The redrawn buffer keeps its pixels from render to render, so a spot the damage missed
 * stays stale and shows. The first failure ends the session, and its text is the result.
 */
#include "redraw_session.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <sstream>
#include <vector>

#include "hosts/common/overlay.h"
#include "hosts/common/row_scaling.h"
#include "hosts/common/screen_layout.h"
#include "machine/errors.h"
#include "machine/screen.h"

namespace kolvex::fuzz {

namespace {

// What no window pixel is ever drawn as (its alpha is neither 0 nor 255):
// a pixel left as it was when a window was made shows.
constexpr std::uint32_t kUnpainted = 0x12345678;

// Window sizes hosts really meet: a window at each scale, full screen
// asked for and not given, a window too small for the screen.
struct RealWindow {
  PixelSize buffer, window;
};
constexpr RealWindow kRealWindows[] = {
    {{640, 480}, {640, 480}},     {{1280, 960}, {1280, 960}},  {{1920, 1440}, {1920, 1440}},
    {{2560, 1920}, {2560, 1920}}, {{1400, 1000}, {1280, 960}}, {{1400, 1000}, {1400, 1000}},
    {{1279, 961}, {1279, 961}},   {{600, 400}, {600, 400}},    {{1280, 960}, {1400, 1000}},
    {{641, 481}, {641, 481}},     {{1921, 1443}, {1921, 1443}}};

// A session's screen and windows, kept by the fuzz target from run to run
// (a new screen and new windows each run cost more than the rest).
struct Workspace {
  std::unique_ptr<Screen> screen = std::make_unique<Screen>();
  // These keep their capacity from run to run, since assign and copying reuse it when it is large
  // enough.
  std::vector<std::uint32_t> fast, plain, before;
};

class Session {
 public:
  // The first window is picked here, so the first choices go to it and not to a step. newWindow
  // reads limits_ and fills the buffers, so it has to run in the body, after the members are set.
  Session(Choices& choices, const RedrawLimits& limits, Workspace& workspace)
      : choose_(choices),
        limits_(limits),
        screen_(*workspace.screen),
        fast_(workspace.fast),
        plain_(workspace.plain),
        before_(workspace.before) {
    newWindow();
  }

  std::string run() {
    while (choose_.more() && renders_ < limits_.mostRenders && failure_.empty()) {
      ++step_;
      try {
        this->step();
      } catch (const ProgramError&) {
        // A call the screen refused (a put off the screen, say): whatever
        // it did before refusing is in its damage all the same.
      }
    }
    // Compares what the steps since the last render did, so even an input too short for one step
    // gets a comparison. It comes on top of the limit: with mostRenders at 12, a session can
    // render 13 times.
    if (failure_.empty()) render();
    return failure_;
  }

 private:
  unsigned below(unsigned n) { return choose_.below(n); }
  // True when the choice is 0, so about one time in inN. ByteChoices gives 0 once its bytes run
  // out, which makes this true from then on.
  bool chance(unsigned inN) { return below(inN) == 0; }

  // A coordinate along a side of `size` pixels, the edges and far off the
  // screen as often as anything between.
  int coordinate(int size) {
    // 0 to 6 pick the edges and far points, 7 to 9 a number from -10 to size + 9: for a size of
    // 640, below(660) gives 0 to 659, less 10 is -10 to 649.
    switch (below(10)) {
      case 0:
        return chance(2) ? -5000 : size + 5000;
      case 1:
        return -1;
      case 2:
        return 0;
      case 3:
        return 1;
      case 4:
        return size - 2;
      case 5:
        return size - 1;
      case 6:
        return size;
      default:
        return static_cast<int>(below(static_cast<unsigned>(size) + 20)) - 10;
    }
  }
  // The same, on the screen.
  int onScreen(int size) { return std::clamp(coordinate(size), 0, size - 1); }
  // Reaches 17, two past the sixteen palette entries that case 8 sets, so colours beyond them are
  // tried as well.
  double colour() { return below(18); }

  void step() {
    Screen& s = screen_;
    // Cases 0 to 16 are named, so 17, 18 and 19 go to default: about three steps in twenty render.
    switch (below(20)) {
      case 0:
        s.pset(coordinate(kScreenWidth), coordinate(kScreenHeight), colour());
        break;
      case 1:
      case 2:
        s.line(coordinate(kScreenWidth), coordinate(kScreenHeight), coordinate(kScreenWidth),
               coordinate(kScreenHeight), colour());
        break;
      case 3:
        s.box(coordinate(kScreenWidth), coordinate(kScreenHeight), coordinate(kScreenWidth),
              coordinate(kScreenHeight), colour());
        break;
      case 4:
        s.fillBox(coordinate(kScreenWidth), coordinate(kScreenHeight), coordinate(kScreenWidth),
                  coordinate(kScreenHeight), colour());
        break;
      case 5:
        s.circle(coordinate(kScreenWidth), coordinate(kScreenHeight), below(400), colour());
        break;
      case 6:
        s.floodFill(onScreen(kScreenWidth), onScreen(kScreenHeight), colour(), colour());
        break;
      case 7: {
        // The row must suit the mode, which case 10 may have changed: 1 to 25 in mode 0, else 1 to
        // 30.
        const int lastRow = s.mode() == 0 ? 25 : 30;
        s.locate(1 + below(static_cast<unsigned>(lastRow)), 1 + below(80));
        // Up to 89 characters from a column between 1 and 80, so the text can run past the last
        // column. The characters take any byte value, control codes among them.
        std::string text(below(90), ' ');
        for (char& c : text) c = static_cast<char>(below(256));
        s.print(text, chance(2));
        break;
      }
      case 8:
        s.setDac(static_cast<int>(below(16)), static_cast<int>(below(64)),
                 static_cast<int>(below(64)), static_cast<int>(below(64)));
        break;
      case 9: {
        const int x = onScreen(kScreenWidth), y = onScreen(kScreenHeight);
        // The far corner is at most 39 pixels on and held to the last pixel, so it is never left
        // of or above the near one.
        const int x2 = std::min(kScreenWidth - 1, x + static_cast<int>(below(40)));
        const int y2 = std::min(kScreenHeight - 1, y + static_cast<int>(below(40)));
        // The size in bytes is turned into 32-bit elements; the extra element makes up for a
        // remainder the division drops.
        std::vector<std::int32_t> block(imageBlockBytes(x2 - x + 1, y2 - y + 1) / 4 + 1);
        s.copyOut(x, y, x2, y2, block);
        // The block may land partly or wholly off the screen. A refusal is thrown as ProgramError,
        // which run() catches before it goes on with the next step.
        s.put(coordinate(kScreenWidth), coordinate(kScreenHeight), block,
              static_cast<PutAction>(below(5)));
        break;
      }
      case 10:
        if (chance(4))
          s.setMode(chance(3) ? 0 : 12);
        else
          s.clear();
        break;
      case 12:
        wanted_.loupe = !chance(3);
        wanted_.loupeX = onScreen(kScreenWidth);
        wanted_.loupeY = onScreen(kScreenHeight);
        // A step that changes the loupe changes the arrow too, while case 11 alone leaves the
        // loupe as it was.
        [[fallthrough]];
      case 11:
        wanted_.arrow = !chance(4);
        wanted_.arrowX = onScreen(kScreenWidth);
        wanted_.arrowY = onScreen(kScreenHeight);
        break;
      case 13:
        wanted_.cursor = !chance(3);
        wanted_.cursorX = onScreen(kScreenWidth);
        wanted_.cursorY = onScreen(kScreenHeight);
        break;
      case 14: {
        // Damage where nothing changed: redrawing it changes nothing.
        const int x = coordinate(kScreenWidth), y = coordinate(kScreenHeight);
        // Goes straight into pending_, past the screen's own damage. The corners may lie thousands
        // of pixels off the screen and may coincide, so the redraw has to cope with both.
        pending_.add(
            PixelRect{x, y, x + static_cast<int>(below(300)), y + static_cast<int>(below(300))});
        break;
      }
      case 15:
        present();  // a frame held back: its damage waits for the next render
        break;
      case 16:
        newWindow();
        break;
      default:
        render();
        break;
    }
  }

  // What the desktop host does with a presented frame.
  void present() {
    const ScreenDamage damage = screen_.takeDamage();
    if (screen_.generation() != generation_) {
      generation_ = screen_.generation();
      // A new generation that names no damage does not tell what changed, so everything has to be
      // redrawn.
      if (damage.empty())
        pending_.addAll();
      else
        pending_.add(damage);
    }
  }

  void newWindow() {
    PixelSize buffer, real;
    // The default limit of 192 is below the screen's width, so the fuzz entry always takes the
    // other branch. A limit that passes this test also lets at least the 600 x 400 window in, so
    // fitting is not empty and below() gets an n above 0.
    if (limits_.largestSide >= kScreenWidth && chance(2)) {
      std::vector<RealWindow> fitting;
      for (const RealWindow& w : kRealWindows)
        if (std::max(w.buffer.width, w.buffer.height) <= limits_.largestSide) fitting.push_back(w);
      const RealWindow& w = fitting[below(static_cast<unsigned>(fitting.size()))];
      buffer = w.buffer;
      real = w.window;
      layout_ = layoutFor(buffer, real);
    } else {
      const auto side = static_cast<unsigned>(limits_.largestSide);
      buffer = {1 + static_cast<int>(below(side)), 1 + static_cast<int>(below(side))};
      real = chance(2)
                 ? buffer
                 : PixelSize{1 + static_cast<int>(below(side)), 1 + static_cast<int>(below(side))};
      // Scale and offset are picked without regard to the buffer, so the scaled screen may run far
      // past its edges or leave a part of it uncovered.
      layout_.scale = 1 + static_cast<int>(below(static_cast<unsigned>(limits_.largestScale)));
      layout_.x = static_cast<int>(below(24));
      layout_.y = static_cast<int>(below(24));
    }
    // The part both sizes cover: a 1400 x 1000 buffer with a 1280 x 960 window gives 1280 x 960.
    // check() fails a changed rectangle that reaches outside it.
    const PixelSize drawable{std::min(buffer.width, real.width),
                             std::min(buffer.height, real.height)};
    // Rows a little longer than the window, as a surface's pitch may be.
    const std::size_t pitch = static_cast<std::size_t>(buffer.width) + below(3);
    // Both buffers start out equal, the extra pixels at the end of each row included, so a pixel
    // that only one of the two drawings writes shows as a difference.
    fast_.assign(pitch * static_cast<std::size_t>(buffer.height), kUnpainted);
    plain_ = fast_;
    // One description serves both buffers, so the pointer stays null here and render() sets it in
    // a copy for each.
    window_ = WindowPixels{nullptr, pitch, buffer, drawable};
    // The new buffer holds nothing of the last frame, so the next render may not rely on damage
    // alone.
    whole_ = true;
  }

  void render() {
    present();
    ++renders_;
    Presentation presentation;
    presentation.pixels = screen_.pixels();
    presentation.palette = screen_.palette();
    const OverlayColours colours = overlayColours(presentation.palette, PixelFormat::kArgb8888);
    // An overlay can move while the screen stays the same, so the move from shown_ to wanted_ is
    // added to the pending damage.
    const ScreenDamage damage = withOverlayMoves(pending_, shown_, wanted_);
    // Has to be copied before drawDamage writes into fast_, or check() could not tell which pixels
    // the redraw changed.
    before_ = fast_;
    WindowPixels fast = window_, plain = window_;
    fast.pixels = fast_.data();
    plain.pixels = plain_.data();
    const WindowChanges changes =
        drawDamage({presentation, colours, wanted_}, layout_, damage, whole_, fast);
    drawWhole({presentation, colours, wanted_}, layout_, plain);
    check(changes);
    // Only now is the damage used up and the wanted overlay the shown one. Done before the
    // drawing, this would lose the damage of held-back frames and the overlay's old place.
    pending_.clear();
    shown_ = wanted_;
    whole_ = false;
  }

  void check(const WindowChanges& changes) {
    for (const WindowRect& r : changes.list()) {
      if (r.x < 0 || r.y < 0 || r.width <= 0 || r.height <= 0 ||
          r.x + r.width > window_.drawable.width || r.y + r.height > window_.drawable.height) {
        fail("a changed rectangle outside the drawable", r.x, r.y);
        return;
      }
    }
    const std::size_t pitch = window_.pitch;
    // The buffer is pitch times height elements, so this visits each row once; the pitch is at
    // least 1.
    for (std::size_t y = 0; y * pitch < fast_.size(); ++y) {
      const std::uint32_t* fast = fast_.data() + y * pitch;
      const std::uint32_t* plain = plain_.data() + y * pitch;
      const std::uint32_t* before = before_.data() + y * pitch;
      const std::size_t bytes = pitch * sizeof fast[0];
      const bool same = std::memcmp(fast, plain, bytes) == 0;
      // A row needs no closer look when it equals the whole drawing and either did not change or
      // everything was reported as changed.
      if (same && (changes.whole || std::memcmp(fast, before, bytes) == 0)) continue;
      // Runs to the pitch and not to the width, so a write into the extra pixels at a row's end is
      // caught too.
      for (std::size_t x = 0; x < pitch; ++x) {
        const int wx = static_cast<int>(x), wy = static_cast<int>(y);
        if (fast[x] != plain[x]) {
          fail("the redraw differs from the whole one", wx, wy);
          return;
        }
        const auto list = changes.list();
        // Right and bottom edges are exclusive: a rectangle at x 10 with width 5 covers 10 to 14.
        if (fast[x] != before[x] && !changes.whole &&
            std::none_of(list.begin(), list.end(), [&](const WindowRect& r) {
              return wx >= r.x && wx < r.x + r.width && wy >= r.y && wy < r.y + r.height;
            })) {
          fail("a pixel changed outside what the redraw says it wrote", wx, wy);
          return;
        }
      }
    }
  }

  // check() returns right after calling this and run() stops on a filled failure_, so the text
  // kept is that of the first failure.
  void fail(const char* what, int x, int y) {
    std::ostringstream out;
    out << what << " at window pixel (" << x << ", " << y << "), step " << step_ << ", render "
        << renders_ << "; window " << window_.size.width << " x " << window_.size.height
        << " (pitch " << window_.pitch << "), drawable " << window_.drawable.width << " x "
        << window_.drawable.height << ", scale " << layout_.scale << " at (" << layout_.x << ", "
        << layout_.y << ")";
    failure_ = out.str();
  }

  Choices& choose_;
  const RedrawLimits limits_;
  Screen& screen_;
  // Starts at 0 whatever generation a kept screen has reached; the first render is a whole one in
  // any case.
  std::uint64_t generation_ = 0;
  // Damage collected since the last render and not yet drawn into fast_.
  ScreenDamage pending_;
  // The overlays as last drawn, and as the next render should draw them.
  Overlay shown_, wanted_;
  ScreenLayout layout_;
  WindowPixels window_;
  bool whole_ = true;
  // Owned by the workspace, which must outlive the session.
  std::vector<std::uint32_t>&fast_, &plain_, &before_;
  int step_ = 0, renders_ = 0;
  std::string failure_;
};

// The input's bytes, one choice each (two for a choice of more than 256).
class ByteChoices : public Choices {
 public:
  explicit ByteChoices(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}
  bool more() override { return at_ < bytes_.size(); }
  unsigned below(unsigned n) override {
    // Above 256 a second byte is added as the low one: 0x02 then 0x10 make 528, and below(660)
    // gives 528.
    unsigned value = next();
    if (n > 256) value = value << 8 | next();
    return value % n;
  }

 private:
  // Past the end each byte reads as 0, so a step begun on the last bytes can finish before more()
  // ends the session.
  unsigned next() { return at_ < bytes_.size() ? bytes_[at_++] : 0; }
  std::span<const std::uint8_t> bytes_;
  std::size_t at_ = 0;
};

}  // namespace

// A fresh workspace for each call, so the outcome does not depend on earlier sessions.
std::string redrawSession(Choices& choices, const RedrawLimits& limits) {
  Workspace workspace;
  return Session(choices, limits, workspace).run();
}

bool windowRedraw(std::span<const std::uint8_t> input) {
  static Workspace* kept = new Workspace;  // never destroyed: in use until the process ends
  // The input before may have left the kept screen in mode 0.
  kept->screen->setMode(12);
  ByteChoices choices(input);
  const std::string failure = Session(choices, RedrawLimits{}, *kept).run();
  if (!failure.empty()) std::fprintf(stderr, "window_redraw: %s\n", failure.c_str());
  return failure.empty();
}

}  // namespace kolvex::fuzz
