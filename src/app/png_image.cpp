/*
 * Reads PNG files into RGB images and writes palette or RGB images as PNG files, through libpng. A
 * read checks the signature, decodes to RGBA in a malloc'ed buffer and hands that to overBlack. A
 * write lays out row pointers, makes the whole PNG in a string and only then gives it to
 * replaceFile. The libpng calls sit in two helpers that keep their buffers and error text in a
 * context owned by the caller, so both are still reachable after libpng jumps out on an error.
 */
#include "app/png_image.h"

#include "app/over_black.h"
#include "os/atomic_file.h"
#include "os/read_file.h"

#include <png.h>

#include <cerrno>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace kolvex {

namespace {

// One object serves as both libpng's error pointer and its write pointer, so the callbacks reach
// the message and the output through it.
struct WriteContext {
  char message[256] = "";
  std::string* bytes = nullptr;  // the PNG as it is made
};

void appendPngBytes(png_structp png, png_bytep data, png_size_t length) {
  auto* context = static_cast<WriteContext*>(png_get_io_ptr(png));
  context->bytes->append(reinterpret_cast<const char*>(data), length);
}

// The bytes go to memory, so there is nothing to flush. A null here would make libpng use its own
// flush, which takes the write pointer for a FILE*.
void flushPngBytes(png_structp) {}

// Must not return: libpng relies on its error handler leaving by a jump. The text is copied first,
// cut to 255 characters, because the caller reads it after the png struct is destroyed.
void onPngError(png_structp png, png_const_charp text) {
  auto* context = static_cast<WriteContext*>(png_get_error_ptr(png));
  std::snprintf(context->message, sizeof context->message, "%s", text);
  png_longjmp(png, 1);
}

// Replaces libpng's default, which prints warnings to stderr; a file that only draws warnings is
// still accepted.
void onPngWarning(png_structp, png_const_charp) {}

// Makes the PNG in context->bytes: with `colours`, a 16-colour palette image
// of one byte per pixel; without, 8-bit RGB. Plain C data only between
// setjmp and longjmp: libpng reports its errors by jumping back here.
bool writePng(png_bytep* rows, int width, int height, const png_color* colours,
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
  // Reached a second time, with a non-zero value, when onPngError jumps. `png` and `info` were set
  // before this point and are not changed after it, so they can still be destroyed here.
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return false;
  }
  png_set_write_fn(png, context, appendPngBytes, flushPngBytes);
  if (colours) {
    // Colour numbers 0-15 fit four bits; libpng packs our one-byte pixels.
    png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 4,
                 PNG_COLOR_TYPE_PALETTE, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_set_PLTE(png, info, colours, 16);
    png_write_info(png, info);
    // Takes one byte per pixel and stores two pixels in each byte: a row of 5 pixels becomes 3
    // bytes. Without it libpng would read the rows as already packed.
    png_set_packing(png);
  } else {
    png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8,
                 PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
  }
  png_write_image(png, rows);
  png_write_end(png, info);
  png_destroy_write_struct(&png, &info);
  return true;
}

// Holds the buffers outside readPngRgba's own locals: a local assigned after setjmp has no
// reliable value once longjmp returns there, but these fields do.
struct ReadContext {
  char message[256] = "";
  png_bytep data = nullptr;  // width * height * 4 bytes (RGBA), malloc'ed
  png_bytepp rows = nullptr;
  png_uint_32 width = 0, height = 0;
};

void onPngReadError(png_structp png, png_const_charp text) {
  auto* context = static_cast<ReadContext*>(png_get_error_ptr(png));
  std::snprintf(context->message, sizeof context->message, "%s", text);
  png_longjmp(png, 1);
}

// Reads the whole image as 8-bit RGBA into context->data. Plain C data only
// between setjmp and longjmp.
bool readPngRgba(std::FILE* file, ReadContext* context) {
  png_structp png =
      png_create_read_struct(PNG_LIBPNG_VER_STRING, context, onPngReadError, onPngWarning);
  if (!png) {
    std::snprintf(context->message, sizeof context->message, "out of memory");
    return false;
  }
  png_infop info = png_create_info_struct(png);
  if (!info) {
    png_destroy_read_struct(&png, nullptr, nullptr);
    std::snprintf(context->message, sizeof context->message, "out of memory");
    return false;
  }
  // An error may come before either buffer is allocated; both pointers are then still null, which
  // free accepts.
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_read_struct(&png, &info, nullptr);
    std::free(context->data);
    std::free(context->rows);
    context->data = nullptr;
    context->rows = nullptr;
    return false;
  }
  png_init_io(png, file);
  // Set before the header is read, so that png_read_info itself fails on a larger image and no
  // pixel buffer is allocated for it.
  png_set_user_limits(png, kMaxPngSide, kMaxPngSide);
  png_read_info(png, info);
  const int colourType = png_get_color_type(png, info);
  // Asked before the transformations below: a palette or grey image may carry its transparency in
  // a tRNS chunk, which png_set_expand turns into alpha samples.
  const bool alpha =
      (colourType & PNG_COLOR_MASK_ALPHA) != 0 || png_get_valid(png, info, PNG_INFO_tRNS) != 0;
  png_set_expand(png);  // palette to RGB, grey to 8 bits, tRNS to alpha
  // A 16-bit sample's high byte, as a browser decodes it: the page gives
  // the same pixels for the same PNG.
  png_set_strip_16(png);
  png_set_gray_to_rgb(png);
  // An image without alpha gets 255 after each RGB triple, so every pixel has four bytes and
  // overBlack leaves its colours unchanged.
  if (!alpha) png_set_filler(png, 0xFF, PNG_FILLER_AFTER);
  png_set_interlace_handling(png);
  // Must follow the transformations: only then does png_get_rowbytes give the size of the
  // converted row, not of the stored one.
  png_read_update_info(png, info);
  context->width = png_get_image_width(png, info);
  context->height = png_get_image_height(png, info);
  const png_size_t rowBytes = png_get_rowbytes(png, info);
  // overBlack steps four bytes per pixel, so any other layout stops here. png_error does not
  // return; it jumps to the cleanup above.
  if (rowBytes != static_cast<png_size_t>(context->width) * 4)
    png_error(png, "unexpected pixel layout");
  context->data = static_cast<png_bytep>(std::malloc(rowBytes * context->height));
  context->rows = static_cast<png_bytepp>(std::malloc(sizeof(png_bytep) * context->height));
  if (!context->data || !context->rows) png_error(png, "out of memory");
  for (png_uint_32 y = 0; y < context->height; ++y) context->rows[y] = context->data + y * rowBytes;
  png_read_image(png, context->rows);
  // Reads on to the end of the PNG, so a file cut short after its last pixel is refused as well.
  // On success the caller must free both buffers.
  png_read_end(png, nullptr);
  png_destroy_read_struct(&png, &info, nullptr);
  return true;
}

}  // namespace

// Tests the eight signature bytes only, so a damaged PNG still passes. A file that cannot be
// opened or is shorter than eight bytes gives false.
bool looksLikePng(const std::string& path) {
  WholeFile why;
  std::FILE* file = openPlainFile(path, why);
  if (!file) return false;
  unsigned char signature[8];
  const bool ok = std::fread(signature, 1, 8, file) == 8 && png_sig_cmp(signature, 0, 8) == 0;
  std::fclose(file);
  return ok;
}

// `image` is assigned only once the whole file has decoded; every failure before that leaves it as
// it was.
bool readPng(const std::string& path, RgbImage& image, std::string* error) {
  const auto fail = [&](const std::string& why) {
    if (error) *error = why;
    return false;
  };
  WholeFile why;
  std::FILE* file = openPlainFile(path, why);
  if (!file) return fail(readFailureText(why));
  unsigned char signature[8];
  const std::size_t got = std::fread(signature, 1, 8, file);
  if (got != 8 || png_sig_cmp(signature, 0, 8) != 0) {
    std::fclose(file);
    return fail("not a PNG file");
  }
  // Back to the start, because libpng expects to read the signature itself.
  std::rewind(file);
  ReadContext context;
  const bool ok = readPngRgba(file, &context);
  std::fclose(file);
  if (!ok) return fail(std::string("damaged or unreadable PNG: ") + context.message);

  image =
      overBlack(context.data, static_cast<int>(context.width), static_cast<int>(context.height));
  std::free(context.data);
  std::free(context.rows);
  return true;
}

bool writeIndexedPng(const std::string& path, const std::uint8_t* pixels, int width, int height,
                     const Rgb6* palette, std::string* error) {
  const auto fail = [&](const std::string& why) {
    if (error) *error = why;
    return false;
  };
  if (!pixels || !palette || width <= 0 || height <= 0) return fail("no image to write");

  std::vector<std::uint8_t> image(pixels, pixels + static_cast<std::size_t>(width) * height);
  // Keeps the low four bits, so that each number has an entry in the 16-colour table: 18 becomes
  // 2.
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

  std::string bytes;
  WriteContext context;
  context.bytes = &bytes;
  if (!writePng(rows.data(), width, height, colours, &context))
    return fail(context.message[0] ? context.message : "the PNG could not be made");
  // The target is touched only after the PNG is complete in memory, so an encoding error leaves an
  // existing file alone.
  if (std::string why = replaceFile(path, bytes); !why.empty()) return fail(why);
  return true;
}

bool writeRgbPng(const std::string& path, const RgbImage& image, std::string* error) {
  const auto fail = [&](const std::string& why) {
    if (error) *error = why;
    return false;
  };
  const std::size_t rowBytes = static_cast<std::size_t>(image.width) * 3;
  // The sample count must match the size exactly, since the row pointers are worked out from it: 4
  // x 2 pixels need 12 bytes a row and 24 in all.
  if (image.width <= 0 || image.height <= 0 || image.rgb.size() != rowBytes * image.height)
    return fail("no image to write");
  std::vector<std::uint8_t> samples(image.rgb);  // libpng takes rows it may write to
  std::vector<png_bytep> rows(static_cast<std::size_t>(image.height));
  for (int y = 0; y < image.height; ++y)
    rows[static_cast<std::size_t>(y)] = samples.data() + static_cast<std::size_t>(y) * rowBytes;

  std::string bytes;
  WriteContext context;
  context.bytes = &bytes;
  if (!writePng(rows.data(), image.width, image.height, nullptr, &context))
    return fail(context.message[0] ? context.message : "the PNG could not be made");
  if (std::string why = replaceFile(path, bytes); !why.empty()) return fail(why);
  return true;
}

bool writeScreenPng(const std::string& path, const Presentation& presentation, std::string* error) {
  return writeIndexedPng(path, presentation.pixels, kScreenWidth, kScreenHeight,
                         presentation.palette, error);
}

}  // namespace kolvex
