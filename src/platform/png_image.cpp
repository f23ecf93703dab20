#include "platform/png_image.h"

#include <png.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <vector>

namespace kolvex {

namespace {

struct WriteContext {
  char message[256] = "";
};

void onPngError(png_structp png, png_const_charp text) {
  auto* context = static_cast<WriteContext*>(png_get_error_ptr(png));
  std::snprintf(context->message, sizeof context->message, "%s", text);
  png_longjmp(png, 1);
}

void onPngWarning(png_structp, png_const_charp) {}

// Writes the image to an open file. Plain C data only between setjmp and
// longjmp: libpng reports its errors by jumping back here.
bool writePng(std::FILE* file, png_bytep* rows, int width, int height, const png_color* colours,
              WriteContext* context) {
  png_structp png =
      png_create_write_struct(PNG_LIBPNG_VER_STRING, context, onPngError, onPngWarning);
  if (!png) {
    std::snprintf(context->message, sizeof context->message, "out of memory");
    return false;
  }
  png_infop info = png_create_info_struct(png);
  if (!info) {
    png_destroy_write_struct(&png, nullptr);
    std::snprintf(context->message, sizeof context->message, "out of memory");
    return false;
  }
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return false;
  }
  png_init_io(png, file);
  // Colour numbers 0-15 fit four bits; libpng packs our one-byte pixels.
  png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 4,
               PNG_COLOR_TYPE_PALETTE, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  png_set_PLTE(png, info, colours, 16);
  png_write_info(png, info);
  png_set_packing(png);
  png_write_image(png, rows);
  png_write_end(png, info);
  png_destroy_write_struct(&png, &info);
  return true;
}

}  // namespace

bool writeIndexedPng(const std::string& path, const std::uint8_t* pixels, int width, int height,
                     const Rgb6* palette, std::string* error) {
  const auto fail = [&](const std::string& why) {
    if (error) *error = why;
    return false;
  };
  if (!pixels || !palette || width <= 0 || height <= 0) return fail("no image to write");

  std::vector<std::uint8_t> image(pixels, pixels + static_cast<std::size_t>(width) * height);
  for (std::uint8_t& p : image) p &= 15;
  std::vector<png_bytep> rows(static_cast<std::size_t>(height));
  for (int y = 0; y < height; ++y)
    rows[static_cast<std::size_t>(y)] = image.data() + static_cast<std::size_t>(y) * width;
  png_color colours[16];
  for (int i = 0; i < 16; ++i) {
    colours[i].red = dacTo8(palette[i].r & 63);
    colours[i].green = dacTo8(palette[i].g & 63);
    colours[i].blue = dacTo8(palette[i].b & 63);
  }

  // The picture goes to a file beside the target first and takes the
  // target's name only when it is complete, so a failed write never leaves
  // a partial PNG behind.
  std::string temp = path + ".XXXXXX";
  std::vector<char> name(temp.begin(), temp.end());
  name.push_back('\0');
  int fd = mkstemp(name.data());
  if (fd < 0) return fail(std::strerror(errno));
  temp = name.data();
  std::FILE* file = fdopen(fd, "wb");
  if (!file) {
    const std::string why = std::strerror(errno);
    close(fd);
    std::remove(temp.c_str());
    return fail(why);
  }
  WriteContext context;
  bool ok = writePng(file, rows.data(), width, height, colours, &context);
  std::string why = context.message;
  if (ok && std::fflush(file) != 0) {
    ok = false;
    why = std::strerror(errno);
  }
  if (std::fclose(file) != 0 && ok) {
    ok = false;
    why = std::strerror(errno);
  }
  if (ok) {
    // mkstemp creates the file for its owner only; a picture is for everyone
    // to read, as any file the program writes.
    const mode_t mask = umask(0);
    umask(mask);
    chmod(temp.c_str(), 0666 & ~mask);
    if (std::rename(temp.c_str(), path.c_str()) != 0) {
      ok = false;
      why = std::strerror(errno);
    }
  }
  if (!ok) {
    std::remove(temp.c_str());
    return fail(why.empty() ? "the PNG could not be written" : why);
  }
  return true;
}

}  // namespace kolvex
