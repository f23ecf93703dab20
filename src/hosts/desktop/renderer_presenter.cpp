// The screen drawn by an SDL renderer from a texture of the composed screen.
#include <algorithm>
#include <cstdint>
#include <vector>

#include "hosts/common/host_support.h"
#include "hosts/common/loupe.h"
#include "hosts/common/row_scaling.h"
#include "hosts/desktop/presenter.h"
#include "hosts/desktop/sdl_video.h"

namespace kolvex::desktop {

namespace {

class RendererPresenter final : public Presenter {
 public:
  explicit RendererPresenter(SDL_Window* window) : window_(window) { createRenderer(); }
  bool present(const Presentation& presentation, const Overlay& overlay, const ScreenDamage& damage,
               bool whole, PixelSize real) override;
  void resetDevice() override { createRenderer(); }

 private:
  void createRenderer();

  SDL_Window* window_;
  SdlPtr<SDL_Renderer> renderer_;
  SdlPtr<SDL_Texture> screenTexture_;
  std::vector<std::uint32_t> composed_;  // the texture's pixels, screen-sized
};

void RendererPresenter::createRenderer() {
  // A window has one renderer at a time: the old one (and its texture, which
  // it frees with it) goes before the new one is made.
  screenTexture_.release();
  renderer_.reset();
  renderer_.reset(SDL_CreateRenderer(window_, -1, 0));
  if (!renderer_) failWithSdlError("cannot draw into the window");
  screenTexture_.reset(SDL_CreateTexture(renderer_.get(), SDL_PIXELFORMAT_ARGB8888,
                                         SDL_TEXTUREACCESS_STREAMING, kScreenWidth, kScreenHeight));
  if (!screenTexture_) failWithSdlError("cannot make the screen texture");
  SDL_SetTextureScaleMode(screenTexture_.get(), SDL_ScaleModeNearest);
  composed_.assign(static_cast<std::size_t>(kScreenWidth) * kScreenHeight, 0);
}

bool RendererPresenter::present(const Presentation& presentation, const Overlay& overlay,
                                const ScreenDamage& damage, bool windowDirty, PixelSize real) {
  SDL_Renderer* r = renderer_.get();
  PixelSize output;
  SDL_GetRendererOutputSize(r, &output.width, &output.height);
  const ScreenLayout layout = layoutFor(output, real);
  int pointsWidth = 0, pointsHeight = 0;
  SDL_GetWindowSize(window_, &pointsWidth, &pointsHeight);
  pointsToPixels_ = pointsWidth > 0 ? static_cast<double>(output.width) / pointsWidth : 1.0;
  const bool whole = windowDirty || !(layout == layout_);
  layout_ = layout;

  // The texture holds the composed screen at scale 1; the renderer scales it.
  const OverlayColours colours = overlayColours(presentation.palette, PixelFormat::kArgb8888);
  const PixelSize screen{kScreenWidth, kScreenHeight};
  const WindowChanges changes =
      redrawWindow({presentation, colours, overlay}, ScreenLayout{}, damage, whole,
                   {composed_.data(), kScreenWidth, screen, screen});
  const int pitch = kScreenWidth * sizeof(std::uint32_t);
  if (changes.whole) {
    SDL_UpdateTexture(screenTexture_.get(), nullptr, composed_.data(), pitch);
  } else {
    for (const WindowRect& rect : changes.list()) {
      const SDL_Rect area{rect.x, rect.y, rect.width, rect.height};
      SDL_UpdateTexture(screenTexture_.get(), &area,
                        composed_.data() + rect.y * kScreenWidth + rect.x, pitch);
    }
  }
  // A renderer draws into a drawable of its output size, bottom-up where
  // it is GL's: where the window is really shorter, its top is lower.
  SDL_RendererInfo info{};
  SDL_GetRendererInfo(r, &info);
  const bool software = (info.flags & SDL_RENDERER_SOFTWARE) != 0;
  const int shift = software ? 0 : std::max(0, output.height - real.height);
  SDL_SetRenderDrawColor(r, 0, 0, 0, 255);
  SDL_RenderClear(r);
  const SDL_Rect where{layout.x, layout.y + shift, kScreenWidth * layout.scale,
                       kScreenHeight * layout.scale};
  SDL_RenderCopy(r, screenTexture_.get(), nullptr, &where);
  // The texture holds the loupe at scale 1; its grid is finer than that.
  const std::vector<WindowRect> grid = loupeGrid(overlay, layout);
  if (!grid.empty()) {
    std::vector<SDL_Rect> lines;
    lines.reserve(grid.size());
    for (const WindowRect& g : grid) lines.push_back({g.x, g.y + shift, g.width, g.height});
    SDL_SetRenderDrawColor(r, loupe::kGridLevel, loupe::kGridLevel, loupe::kGridLevel, 255);
    SDL_RenderFillRects(r, lines.data(), static_cast<int>(lines.size()));
  }
  SDL_RenderPresent(r);
  return true;
}

}  // namespace

std::unique_ptr<Presenter> makeRendererPresenter(SDL_Window* window) {
  return std::make_unique<RendererPresenter>(window);
}

}  // namespace kolvex::desktop
