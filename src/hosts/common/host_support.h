// What the window hosts (the desktop window, the web page) do alike: tell
// when a presentation brings something new, keep the button changes in
// the order they happened and the keys typed, and turn the indexed screen
// into 32-bit colour pixels. Plain C++: each host keeps its own display and
// event library to itself.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>
#include <string_view>

#include "machine/host.h"

namespace kolvex {

// What a presentation looks like on the display: the screen's generation and the
// pointer, if shown, where it is drawn.
struct PresentedView {
  std::uint64_t generation = 0;
  bool pointerShown = false;
  int pointerX = 0, pointerY = 0;
  friend bool operator==(const PresentedView&, const PresentedView&) = default;
};

// The view of `presentation` with the pointer at (x, y), clamped into the driver's
// range (a range whose maximum lies below its minimum holds the minimum).
PresentedView viewOf(const Presentation& presentation, int x, int y);

// The newest presentation handed to the host, and whether a present brought
// something new since the program's last read.
class LatestPresentation {
 public:
  // Keeps `presentation` (its pixels stay valid while the program waits on the
  // host) and notes whether it looks different from the previous one, with
  // the pointer at (x, y).
  void present(const Presentation& presentation, int x, int y);
  const Presentation& presentation() const { return presentation_; }
  // Pixels and palette both given: something to show.
  bool drawable() const { return drawable_; }
  PresentedView view(int x, int y) const { return viewOf(presentation_, x, y); }
  // True when a present since the previous call brought something new.
  bool takeChanged();

 private:
  Presentation presentation_;
  bool drawable_ = false;
  PresentedView lastPresented_;  // the view of the previous present()
  bool changed_ = false;
};

// The pointer as the host's events leave it, and the button changes the
// program has not read yet, in the order they happened: a press and a
// release between two reads are each seen by one read.
class PointerQueue {
 public:
  // Button changes kept for reads to come; a program that stops reading the
  // mouse for long gets the newest state once the queue has drained.
  static constexpr std::size_t kMaxChanges = 64;

  // Moves the pointer to (x, y), clamped into the screen (points in the
  // bars around the screen map outside it).
  void moveTo(int x, int y);
  // An event at (x, y) that leaves the button bits `buttons`: moves the
  // pointer there and, when the buttons changed, queues the change. True
  // when they changed.
  bool changeButtons(int x, int y, int buttons);
  bool hasChanges() const { return !changes_.empty(); }
  // One read: the oldest change not read yet, else the pointer as it is.
  PointerSample read();
  int x() const { return x_; }
  int y() const { return y_; }
  int buttons() const { return buttons_; }

  // While the program waits for a key it is not reading the mouse: clicks
  // made then must not act later. For the life of this guard the queue is
  // emptied and takes no changes; only the state is kept.
  class KeyWait {
   public:
    explicit KeyWait(PointerQueue& queue);
    ~KeyWait();
    KeyWait(const KeyWait&) = delete;
    KeyWait& operator=(const KeyWait&) = delete;

   private:
    PointerQueue& queue_;
  };

 private:
  int x_ = kScreenWidth / 2, y_ = kScreenHeight / 2, buttons_ = 0;
  std::deque<PointerSample> changes_;
  bool waitingForKey_ = false;
};

// Sets a flag for its own life (a host's "inside waitKey").
class ScopedFlag {
 public:
  explicit ScopedFlag(bool& flag) : flag_(flag) { flag_ = true; }
  ~ScopedFlag() { flag_ = false; }
  ScopedFlag(const ScopedFlag&) = delete;
  ScopedFlag& operator=(const ScopedFlag&) = delete;

 private:
  bool& flag_;
};

// Things the user gave the host and the program has not taken yet, oldest
// first. take() on an empty queue gives T{} (no key, no request).
template <typename T>
class HostQueue {
 public:
  void push(T item) { items_.push_back(std::move(item)); }
  bool empty() const { return items_.empty(); }
  std::size_t size() const { return items_.size(); }
  T take() {
    if (items_.empty()) return T{};
    T item = std::move(items_.front());
    items_.pop_front();
    return item;
  }
  void clear() { items_.clear(); }

 private:
  std::deque<T> items_;
};

// The keys typed and not read yet (each in the form readKey returns).
class KeyBuffer : public HostQueue<std::string> {
 public:
  // One key for each character of `text` (code page 437).
  void pushEach(std::string_view text) {
    for (char c : text) push(std::string(1, c));
  }
};

// The requests (undo, redo, open) the main loop has not taken yet.
using RequestQueue = HostQueue<HostRequest>;

// How a 32-bit pixel holds its colour.
enum class PixelFormat {
  kArgb8888,  // the value 0xAARRGGBB
  kRgba,      // the bytes R, G, B, A in memory order (a canvas's ImageData)
};

// One pixel of colour (r, g, b) and alpha `a` in `format`.
constexpr std::uint32_t packPixel(PixelFormat format, std::uint8_t r, std::uint8_t g,
                                  std::uint8_t b, std::uint8_t a) {
  if (format == PixelFormat::kArgb8888)
    return (std::uint32_t{a} << 24) | (std::uint32_t{r} << 16) | (std::uint32_t{g} << 8) |
           std::uint32_t{b};
  // Little-endian, as the browser's memory is.
  return std::uint32_t{r} | (std::uint32_t{g} << 8) | (std::uint32_t{b} << 16) |
         (std::uint32_t{a} << 24);
}

// Writes the presentation's 640 x 480 screen, through its palette, as opaque
// pixels in `format`: row y starts at out + y * rowPixels. The presentation must
// be drawable. With `only`, just the pixels of that rectangle are written.
void convertScreen(const Presentation& presentation, PixelFormat format, std::uint32_t* out,
                   std::size_t rowPixels = kScreenWidth,
                   PixelRect only = {0, 0, kScreenWidth, kScreenHeight});

}  // namespace kolvex
