#include "app/png_image.h"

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

struct WriteContext {
  char message[256] = "";
  std::string* bytes = nullptr;  // the PNG as it is made
};

void appendPngBytes(png_structp png, png_bytep data, png_size_t length) {
  auto* context = static_cast<WriteContext*>(png_get_io_ptr(png));
  context->bytes->append(reinterpret_cast<const char*>(data), length);
}

void flushPngBytes(png_structp) {}

void onPngError(png_structp png, png_const_charp text) {
  auto* context = static_cast<WriteContext*>(png_get_error_ptr(png));
  std::snprintf(context->message, sizeof context->message, "%s", text);
  png_longjmp(png, 1);
}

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

// The most room libpng may take at once: a chunk other than the pixels (a
// colour profile, text) or a row, and the most chunks of the kinds that are
// kept. A chunk says how long it is, and libpng takes room for it before it
// reads it: unbounded, a few bytes could ask for 2 GB (its own limit for
// chunks does not cover text).
constexpr png_alloc_size_t kMaxPngChunkBytes = 16 << 20;
constexpr png_uint_32 kMaxPngChunks = 1000;

png_voidp allocateForPng(png_structp, png_alloc_size_t size) {
  return size <= kMaxPngChunkBytes ? std::malloc(size) : nullptr;
}

void freeForPng(png_structp, png_voidp memory) {
  std::free(memory);
}

struct ReadContext {
  char message[256] = "";
  const png_byte* bytes = nullptr;  // the whole file
  std::size_t size = 0, at = 0;
  int maxSide = kMaxImageSide;
  RgbaImage* image = nullptr;
  png_bytepp rows = nullptr;  // malloc'ed
};

void onPngReadError(png_structp png, png_const_charp text) {
  auto* context = static_cast<ReadContext*>(png_get_error_ptr(png));
  std::snprintf(context->message, sizeof context->message, "%s", text);
  png_longjmp(png, 1);
}

void readPngBytes(png_structp png, png_bytep data, png_size_t length) {
  auto* context = static_cast<ReadContext*>(png_get_io_ptr(png));
  if (length > context->size - context->at) png_error(png, "the file is cut short");
  std::memcpy(data, context->bytes + context->at, length);
  context->at += length;
}

// Reads the whole image as 8-bit RGBA into context->image. Plain C data only
// between setjmp and longjmp.
bool readPngRgba(ReadContext* context) {
  png_structp png = png_create_read_struct_2(PNG_LIBPNG_VER_STRING, context, onPngReadError,
                                             onPngWarning, nullptr, allocateForPng, freeForPng);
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
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_read_struct(&png, &info, nullptr);
    std::free(context->rows);
    context->rows = nullptr;
    return false;
  }
  png_set_read_fn(png, context, readPngBytes);
  png_set_chunk_malloc_max(png, kMaxPngChunkBytes);
  png_set_chunk_cache_max(png, kMaxPngChunks);
  png_set_user_limits(png, static_cast<png_uint_32>(context->maxSide),
                      static_cast<png_uint_32>(context->maxSide));
  png_read_info(png, info);
  const int colourType = png_get_color_type(png, info);
  const bool alpha =
      (colourType & PNG_COLOR_MASK_ALPHA) != 0 || png_get_valid(png, info, PNG_INFO_tRNS) != 0;
  png_set_expand(png);    // palette to RGB, grey to 8 bits, tRNS to alpha
  png_set_strip_16(png);  // the high byte, as browsers decode them
  png_set_gray_to_rgb(png);
  if (!alpha) png_set_filler(png, 0xFF, PNG_FILLER_AFTER);
  png_set_interlace_handling(png);
  png_read_update_info(png, info);
  const png_uint_32 width = png_get_image_width(png, info);
  const png_uint_32 height = png_get_image_height(png, info);
  const png_size_t rowBytes = png_get_rowbytes(png, info);
  if (rowBytes != static_cast<png_size_t>(width) * 4) png_error(png, "unexpected pixel layout");
  context->rows = static_cast<png_bytepp>(std::malloc(sizeof(png_bytep) * height));
  if (!context->rows ||
      !context->image->allocate(static_cast<int>(width), static_cast<int>(height)))
    png_error(png, "out of memory");
  for (png_uint_32 y = 0; y < height; ++y)
    context->rows[y] = context->image->rgba.get() + y * rowBytes;
  png_read_image(png, context->rows);
  png_read_end(png, nullptr);
  png_destroy_read_struct(&png, &info, nullptr);
  std::free(context->rows);
  context->rows = nullptr;
  return true;
}

}  // namespace

bool looksLikePngBytes(std::span<const std::uint8_t> bytes) {
  return bytes.size() >= 8 && png_sig_cmp(bytes.data(), 0, 8) == 0;
}

bool decodePng(std::span<const std::uint8_t> bytes, int maxSide, RgbaImage& image,
               std::string& error) {
  // The header's size, first: libpng refuses one over its limits only as
  // "Invalid IHDR data".
  if (bytes.size() >= 24 && std::memcmp(bytes.data() + 12, "IHDR", 4) == 0) {
    const auto u32 = [&](std::size_t at) {
      return static_cast<unsigned long>(bytes[at]) << 24 | bytes[at + 1] << 16 |
             bytes[at + 2] << 8 | bytes[at + 3];
    };
    const unsigned long width = u32(16), height = u32(20);
    if (width > static_cast<unsigned long>(maxSide) ||
        height > static_cast<unsigned long>(maxSide)) {
      error = tooLargeText("PNG", static_cast<long>(width), static_cast<long>(height), maxSide);
      return false;
    }
  }
  ReadContext context;
  context.maxSide = maxSide;
  context.bytes = bytes.data();
  context.size = bytes.size();
  context.image = &image;
  if (readPngRgba(&context)) return true;
  error = std::string("damaged or unreadable PNG: ") + context.message;
  return false;
}

bool looksLikePng(const std::string& path) {
  WholeFile why;
  std::FILE* file = openPlainFile(path, why);
  if (!file) return false;
  unsigned char signature[8];
  const bool ok = std::fread(signature, 1, 8, file) == 8 && looksLikePngBytes(signature);
  std::fclose(file);
  return ok;
}

bool readPng(const std::string& path, RgbImage& image, std::string* error) {
  std::string data, why;
  const WholeFile read = readWholeFile(path, kMaxImageFileBytes, data);
  if (read.failedStep != WholeFile::Step::None) why = readFailureText(read);
  const std::span<const std::uint8_t> bytes(reinterpret_cast<const std::uint8_t*>(data.data()),
                                            data.size());
  RgbaImage rgba;
  if (why.empty() && !looksLikePngBytes(bytes)) why = "not a PNG file";
  if (why.empty() && decodePng(bytes, kMaxImageSide, rgba, why)) {
    image = overBlack(rgba);
    return true;
  }
  if (error) *error = why;
  return false;
}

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

  std::string bytes;
  WriteContext context;
  context.bytes = &bytes;
  if (!writePng(rows.data(), width, height, colours, &context))
    return fail(context.message[0] ? context.message : "the PNG could not be made");
  if (std::string why = replaceFile(path, bytes); !why.empty()) return fail(why);
  return true;
}

bool writeRgbPng(const std::string& path, const RgbImage& image, std::string* error) {
  const auto fail = [&](const std::string& why) {
    if (error) *error = why;
    return false;
  };
  const std::size_t rowBytes = static_cast<std::size_t>(image.width) * 3;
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
