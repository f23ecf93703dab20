// The web page's entry: kolvex_run() runs the program once, from start-up to
// its end, and returns its exit status. The page calls it asynchronously
// (the run hands control back to the browser at its input reads).
// kolvex_web_image() takes an image the browser decoded, for the run to open.
#include <emscripten.h>

#include <array>
#include <cstdio>
#include <map>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <string_view>

#include "app/image_colours.h"
#include "app/image_formats.h"
#include "app/over_black.h"

#include "core/run_program.h"
#include "core/session.h"
#include "hosts/web/page_events.h"
#include "hosts/web/web_host.h"
#include "machine/machine.h"
#include "os/folders.h"
#include "program/layout.h"
#include "program/program.h"

namespace {

// The folder the program's files go to (the page keeps it in the browser's
// IndexedDB): names typed in Save as and Load are taken from here, and the
// page offers what appears here as downloads.
constexpr const char* kFilesFolder = "/pictures";

// Reads a canvas file the page wrote (page::kCanvasFileMagic): the unsaved
// picture it kept, opened again under its name, which no file holds; nullopt
// for any other file (which is then opened as a picture file).
std::optional<kolvex::CanvasImage> readCanvasFile(const std::string& path) {
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(path.c_str(), "rb"), std::fclose);
  if (!file) return std::nullopt;
  char magic[kolvex::page::kCanvasFileMagic.size()] = {};
  if (std::fread(magic, 1, sizeof magic, file.get()) != sizeof magic ||
      std::string_view(magic, sizeof magic) != kolvex::page::kCanvasFileMagic)
    return std::nullopt;
  int width = 0, height = 0;
  if (std::fscanf(file.get(), "%d %d", &width, &height) != 2 || std::fgetc(file.get()) != '\n' ||
      width < 1 || height < 1 || width > kolvex::kCanvas.width() ||
      height > kolvex::kCanvas.height())
    return std::nullopt;
  kolvex::CanvasImage image;
  image.keptCopy = true;
  image.width = width;
  image.height = height;
  image.colours.resize(static_cast<std::size_t>(width) * height);
  if (std::fread(image.colours.data(), 1, image.colours.size(), file.get()) != image.colours.size())
    return std::nullopt;
  for (auto& c : image.colours) c &= 15;
  return image;
}

// Images the page's browser decoded, made ready for the canvas and waiting
// for the open request that names them (by the path the page gave).
std::map<std::string, kolvex::CanvasImage>& decodedImages() {
  static std::map<std::string, kolvex::CanvasImage> images;
  return images;
}

// What the session opens: an image the page decoded, else the page's own
// canvas file, else (nullopt) a picture file.
std::optional<kolvex::CanvasImage> readPageImage(const std::string& path) {
  auto& images = decodedImages();
  if (auto found = images.extract(path)) return std::move(found.mapped());
  return readCanvasFile(path);
}

}  // namespace

// An image the page's browser decoded: `width` x `height` pixels of 8-bit
// red, green, blue and alpha (not premultiplied), row by row. It is made
// ready for the canvas at once, as `kolvex convert` makes a PNG's pixels
// (over black, then fitted and mapped to the 16 colours), and opened when
// the page asks to open `path`. Returns 0 for an image larger than a PNG
// may be (kMaxImageSide a side) or too large for memory, else 1.
extern "C" EMSCRIPTEN_KEEPALIVE int kolvex_web_image(const char* path, const unsigned char* rgba,
                                                     int width, int height) {
  if (width < 1 || height < 1 || width > kolvex::kMaxImageSide || height > kolvex::kMaxImageSide)
    return 0;
  try {
    decodedImages()[path] = kolvex::imageForCanvas(kolvex::overBlack(rgba, width, height));
  } catch (const std::bad_alloc&) {
    return 0;
  }
  return 1;
}

EM_JS(void, kolvex_web_started, (const char* folder),
      { Module.kolvexHost.started(UTF8ToString(folder)); });

// The picture changed (or its status did): the screen's colour numbers
// (`count` of them), the 16 colours at 8 bits a level, and whether it is
// kept in a file. The page keeps an unsaved one when it goes away and makes
// "Download as PNG" from it.
EM_JS(void, kolvex_web_picture,
      (const unsigned char* pixels, int count, const unsigned char* rgb, int kept), {
        Module.kolvexHost.picture(HEAPU8.slice(pixels, pixels + count), HEAPU8.slice(rgb, rgb + 48),
                                  kept != 0);
      });

extern "C" EMSCRIPTEN_KEEPALIVE int kolvex_run() {
  // The in-memory files start with the mask 0777, which would leave every
  // file the program writes unreadable (the page could not offer it, Load
  // could not open it); take the usual one.
  kolvex::setFileMask(022);
  if (!kolvex::enterFolder(kFilesFolder)) return 1;
  kolvex_web_started(kFilesFolder);
  auto host = std::make_unique<kolvex::WebHost>();
  auto machine = std::make_unique<kolvex::Machine>(*host);
  auto program = std::make_unique<kolvex::Program>(*machine);
  // Undo, redo and opening a file for the page; the picture's status for
  // its title and for keeping an unsaved picture.
  auto session = std::make_unique<kolvex::Session>(*program);
  session->setImageReader(readPageImage);
  session->setPictureListener([](const kolvex::Session& s) {
    const kolvex::ScreenImage& picture = s.picture();
    std::array<unsigned char, 48> rgb{};
    for (std::size_t i = 0; i < picture.palette.size(); ++i) {
      rgb[3 * i] = kolvex::dacTo8(picture.palette[i].r);
      rgb[3 * i + 1] = kolvex::dacTo8(picture.palette[i].g);
      rgb[3 * i + 2] = kolvex::dacTo8(picture.palette[i].b);
    }
    kolvex_web_picture(picture.pixels.data(), static_cast<int>(picture.pixels.size()), rgb.data(),
                       s.pictureKept() ? 1 : 0);
  });
  int status = kolvex::runProgram(*program, *session);
  // The last screen (an error's message, say) stays on the page.
  machine->present();
  host->showNow();
  return status;
}
