/*
 * Turns the bytes of an image file into RGB samples. The first bytes pick an entry of one table of
 * formats, that entry's decoder fills an RgbaImage, and overBlack flattens the result to an
 * RgbImage. The JPEG, GIF and WebP decoders here compare the size the file declares with maxSide
 * before they allocate the samples, and report failure as false with a text in `error`. A JPEG is
 * also turned upright by its EXIF orientation. Reading by path loads the whole file first and then
 * goes the same way as reading from memory.
 */
#include "app/image_formats.h"

#include "app/over_black.h"

#include <algorithm>
// jpeglib.h needs size_t and FILE declared first.
#include <cstdio>
#include <cstring>
#include <vector>

#include <gif_lib.h>
#include <jerror.h>
#include <jpeglib.h>
#include <webp/decode.h>
#include <webp/demux.h>

#include <csetjmp>

#include "app/png_image.h"
#include "os/read_file.h"
#include "text/shown_text.h"

namespace kolvex {

// Drops the old samples first, so a failure leaves an empty 0 x 0 image and never a size without
// its samples. The decoders use allocate(0, 0) for just that, to clear a half-filled image. The
// new samples are uninitialised: the caller must write every pixel or clear them.
bool RgbaImage::allocate(int w, int h) {
  rgba.reset();
  width = height = 0;
  if (w <= 0 || h <= 0) return false;
  auto* samples = static_cast<std::uint8_t*>(std::malloc(static_cast<std::size_t>(w) * h * 4));
  if (!samples) return false;
  rgba.reset(samples);
  width = w;
  height = h;
  return true;
}

// Both sides are held to the same limit, so the text names it twice: a GIF of 300 x 20 with
// maxSide 256 gives "GIF of 300 x 20 pixels: larger than 256 x 256".
std::string tooLargeText(const char* format, long width, long height, int maxSide) {
  return std::string(format) + " of " + std::to_string(width) + " x " + std::to_string(height) +
         " pixels: larger than " + std::to_string(maxSide) + " x " + std::to_string(maxSide);
}

namespace {

std::string damaged(const char* format, const std::string& why) {
  return std::string("damaged or unreadable ") + format + ": " + why;
}

// --- JPEG (libjpeg-turbo) ---

bool looksLikeJpeg(std::span<const std::uint8_t> bytes) {
  return bytes.size() >= 3 && bytes[0] == 0xFF && bytes[1] == 0xD8 && bytes[2] == 0xFF;
}

// Room for the coefficients of a progressive image of kMaxImageSide a side
// in three full-size components (2 bytes each), with some to spare; libjpeg
// refuses an image that needs more rather than go past it.
constexpr long kMaxJpegMemory = 3L * 2 * kMaxImageSide * kMaxImageSide + (64L << 20);
// A progressive image takes a handful of scans; thousands of them only cost
// time.
constexpr int kMaxJpegScans = 1000;

// What the libjpeg callbacks and the decoder share. It lives outside readJpegRgba's frame, so what
// is written here after setjmp is still good after the jump. An empty message means that no reason
// has been noted yet.
struct JpegContext {
  jpeg_decompress_struct info;
  jpeg_error_mgr errors;
  std::jmp_buf jump;
  char message[JMSG_LENGTH_MAX] = "";
  bool tooLarge = false;
  long width = 0, height = 0;  // as the header gives them
  int maxSide = kMaxImageSide;
  int orientation = 1;
};

// Works only while info->err points at the `errors` of a JpegContext, which readJpegRgba sets
// before any other libjpeg call on the struct.
JpegContext* contextOf(j_common_ptr info) {
  // errors is the context's second member: the error manager libjpeg holds
  // leads back to it.
  return reinterpret_cast<JpegContext*>(reinterpret_cast<char*>(info->err) -
                                        offsetof(JpegContext, errors));
}

// libjpeg requires that error_exit does not return, so this jumps back to the setjmp in
// readJpegRgba. A message that is already there ("too many scans", "out of memory") is kept, since
// libjpeg's own msg_code would not tell that reason.
void onJpegError(j_common_ptr info) {
  JpegContext* context = contextOf(info);
  if (!context->message[0]) info->err->format_message(info, context->message);
  std::longjmp(context->jump, 1);
}

// Warnings pass, but for the end of the data met early: the file is cut
// short, and libjpeg would fill the rest of the image with grey.
void onJpegMessage(j_common_ptr info, int level) {
  // A negative level marks a warning; levels from 0 up are trace messages. error_exit then formats
  // the warning's own text, as msg_code still holds it.
  if (level < 0 && info->err->msg_code == JWRN_JPEG_EOF) info->err->error_exit(info);
}

// libjpeg calls this again and again while it works, which makes it the place to stop a long
// decode: scan 1000 still passes, scan 1001 ends it. The message is set before error_exit so that
// onJpegError keeps it.
void onJpegProgress(j_common_ptr info) {
  auto* decompress = reinterpret_cast<j_decompress_ptr>(info);
  if (decompress->input_scan_number > kMaxJpegScans) {
    std::snprintf(contextOf(info)->message, sizeof contextOf(info)->message, "too many scans");
    info->err->error_exit(info);
  }
}

// Decodes the JPEG as RGBA into `image`, noting its EXIF orientation. Plain
// C data only between setjmp and longjmp.
bool readJpegRgba(const std::uint8_t* bytes, std::size_t size, JpegContext* context,
                  RgbaImage* image) {
  jpeg_decompress_struct& info = context->info;
  info.err = jpeg_std_error(&context->errors);
  context->errors.error_exit = onJpegError;
  context->errors.emit_message = onJpegMessage;
  jpeg_progress_mgr progress{};
  progress.progress_monitor = onJpegProgress;
  // Each libjpeg error from here on returns to this point with a nonzero value. It has to be set
  // before jpeg_create_decompress, which can itself fail through error_exit. The jump skips
  // destructors, hence no C++ object that owns something may be local to this function.
  if (setjmp(context->jump)) {
    jpeg_destroy_decompress(&info);
    return false;
  }
  jpeg_create_decompress(&info);
  // Set only after jpeg_create_decompress, which clears the struct apart from a few fields such as
  // err; set earlier, the monitor would be lost.
  info.progress = &progress;
  info.mem->max_memory_to_use = kMaxJpegMemory;
  jpeg_mem_src(&info, bytes, static_cast<unsigned long>(size));
  // Asked for before the header is read, as libjpeg otherwise skips APP1, the marker that carries
  // EXIF. The limit of 0xFFFF keeps a block whole, since a marker's length is a 16-bit number.
  jpeg_save_markers(&info, JPEG_APP0 + 1, 0xFFFF);
  jpeg_read_header(&info, TRUE);
  // Checked between the header and jpeg_start_decompress, before the large buffers are made. The
  // size is noted in the context because the struct is destroyed here.
  if (info.image_width > static_cast<JDIMENSION>(context->maxSide) ||
      info.image_height > static_cast<JDIMENSION>(context->maxSide)) {
    context->tooLarge = true;
    context->width = info.image_width;
    context->height = info.image_height;
    jpeg_destroy_decompress(&info);
    return false;
  }
  // The saved markers belong to libjpeg and go with jpeg_destroy_decompress, so the orientation is
  // taken out now. APP1 carries other data than EXIF too, hence the test of its first six bytes.
  // If several blocks match, the last one decides.
  for (jpeg_saved_marker_ptr m = info.marker_list; m; m = m->next)
    if (m->marker == JPEG_APP0 + 1 && m->data_length >= 6 && std::memcmp(m->data, "Exif\0", 6) == 0)
      context->orientation = exifOrientation({m->data, m->data_length});
  // libjpeg makes no RGB of CMYK: that is done below.
  const bool cmyk = info.jpeg_color_space == JCS_CMYK || info.jpeg_color_space == JCS_YCCK;
  // JCS_EXT_RGBA is libjpeg-turbo's own output format and sets the fourth byte to 255. Both
  // choices give four bytes a pixel, so the rows fit the same buffer and CMYK can be converted in
  // place.
  info.out_color_space = cmyk ? JCS_CMYK : JCS_EXT_RGBA;
  jpeg_start_decompress(&info);
  // output_width and output_height are set by jpeg_start_decompress. A failed allocation leaves
  // through error_exit like libjpeg's own errors, so the clean-up stays in one place.
  if (!image->allocate(static_cast<int>(info.output_width), static_cast<int>(info.output_height))) {
    std::snprintf(context->message, sizeof context->message, "out of memory");
    info.err->error_exit(reinterpret_cast<j_common_ptr>(&info));
  }
  const std::size_t rowBytes = static_cast<std::size_t>(info.output_width) * 4;
  // jpeg_read_scanlines moves output_scanline on by the rows it gives, which is what ends this
  // loop. Each row is decoded straight into its place in the image.
  while (info.output_scanline < info.output_height) {
    JSAMPROW row = image->rgba.get() + info.output_scanline * rowBytes;
    jpeg_read_scanlines(&info, &row, 1);
    if (cmyk) {
      // As Adobe's programs write it, each level inverted: 255 is no ink.
      for (std::size_t x = 0; x < rowBytes; x += 4) {
        // Black is read before its byte becomes the alpha. Each colour is scaled by it, and the
        // 127 rounds to nearest: level 200 with k 128 gives (25600 + 127) / 255 = 100.
        const unsigned k = row[x + 3];
        for (std::size_t c = 0; c < 3; ++c)
          row[x + c] = static_cast<std::uint8_t>((row[x + c] * k + 127) / 255);
        row[x + 3] = 255;
      }
    }
  }
  // The rest after the last row (the end marker) is not needed.
  jpeg_destroy_decompress(&info);
  return true;
}

// The context is made here, outside the function that setjmp returns into. A size over the limit
// gets its own text, and any other failure the message the callbacks left. The orientation is
// applied last, so the final width and height may be the header's swapped.
bool decodeJpeg(std::span<const std::uint8_t> bytes, int maxSide, RgbaImage& image,
                std::string& error) {
  auto context = std::make_unique<JpegContext>();
  context->maxSide = maxSide;
  if (!readJpegRgba(bytes.data(), bytes.size(), context.get(), &image)) {
    if (context->tooLarge)
      error = tooLargeText("JPEG", context->width, context->height, maxSide);
    else
      error = damaged("JPEG", context->message);
    // An error in the middle of the data leaves some rows decoded and the others uninitialised, so
    // the samples are dropped.
    image.allocate(0, 0);
    return false;
  }
  if (!orientImage(image, context->orientation)) {
    error = "out of memory";
    return false;
  }
  return true;
}

// --- GIF (giflib): the first image ---

bool looksLikeGif(std::span<const std::uint8_t> bytes) {
  return bytes.size() >= 6 && (std::memcmp(bytes.data(), "GIF87a", 6) == 0 ||
                               std::memcmp(bytes.data(), "GIF89a", 6) == 0);
}

// The file's bytes and how far giflib has read them. `at` never passes the end, which keeps the
// subtraction in readGifBytes from wrapping.
struct GifInput {
  std::span<const std::uint8_t> bytes;
  std::size_t at = 0;
};

// Near the end it gives fewer bytes than asked, and 0 once all are read; giflib compares the count
// with its request and reports a read error. A negative length counts as 0.
int readGifBytes(GifFileType* gif, GifByteType* out, int length) {
  auto* input = static_cast<GifInput*>(gif->UserData);
  const std::size_t n =
      std::min(static_cast<std::size_t>(length < 0 ? 0 : length), input->bytes.size() - input->at);
  std::memcpy(out, input->bytes.data() + input->at, n);
  input->at += n;
  return static_cast<int>(n);
}

// Lets a unique_ptr close the decoder on every way out of decodeGif. The close error is dropped,
// as the result is settled by then.
struct GifCloser {
  void operator()(GifFileType* gif) const {
    int error = 0;
    DGifCloseFile(gif, &error);
  }
};

// GifErrorString returns null for a code it does not know, so the number is shown instead.
std::string gifError(int code) {
  const char* text = GifErrorString(code);
  return text ? text : "error " + std::to_string(code);
}

// Walks the file's records up to the first image and draws that one onto a transparent canvas.
// Extensions on the way are read through, and only a graphic control among them has an effect: it
// sets the transparent colour. A file that ends before an image is an error.
bool decodeGif(std::span<const std::uint8_t> bytes, int maxSide, RgbaImage& image,
               std::string& error) {
  // Declared before `gif` so that it outlives it: giflib keeps the pointer as UserData and reads
  // through it.
  GifInput input{bytes};
  int code = 0;
  std::unique_ptr<GifFileType, GifCloser> gif(DGifOpen(&input, readGifBytes, &code));
  if (!gif) {
    error = damaged("GIF", gifError(code));
    return false;
  }
  if (gif->SWidth > maxSide || gif->SHeight > maxSide) {
    error = tooLargeText("GIF", gif->SWidth, gif->SHeight, maxSide);
    return false;
  }
  // For errors of giflib itself, whose code is in gif->Error. It also clears the image, as a row
  // may fail after others are drawn.
  const auto failed = [&] {
    error = damaged("GIF", gifError(gif->Error));
    image.allocate(0, 0);
    return false;
  };
  int transparent = -1;  // the colour that the graphic control before the image leaves out
  for (;;) {
    GifRecordType type = UNDEFINED_RECORD_TYPE;
    if (DGifGetRecordType(gif.get(), &type) == GIF_ERROR) return failed();
    if (type == TERMINATE_RECORD_TYPE) {
      error = damaged("GIF", "it holds no image");
      return false;
    }
    if (type == EXTENSION_RECORD_TYPE) {
      int function = 0;
      GifByteType* block = nullptr;
      if (DGifGetExtension(gif.get(), &function, &block) == GIF_ERROR) return failed();
      // block[0] is the length of the data after it. Bit 0 of block[1] says whether a transparent
      // colour is given, and block[4] is its index. A control without that bit sets -1 again,
      // which matches no index, as those run from 0 to 255.
      if (function == GRAPHICS_EXT_FUNC_CODE && block && block[0] >= 4)
        transparent = (block[1] & 1) ? block[4] : -1;
      // An extension is a chain of blocks, and giflib sets `block` to null at its end. The chain
      // must be read through, or the next record type would be looked for inside it.
      while (block)
        if (DGifGetExtensionNext(gif.get(), &block) == GIF_ERROR) return failed();
      continue;
    }
    if (type != IMAGE_DESC_RECORD_TYPE) continue;
    if (DGifGetImageDesc(gif.get()) == GIF_ERROR) return failed();
    const GifImageDesc& frame = gif->Image;
    // The image is the logical screen, widened to take a frame that
    // reaches past it; what the frame leaves uncovered is transparent.
    const long right = static_cast<long>(frame.Left) + frame.Width;
    const long bottom = static_cast<long>(frame.Top) + frame.Height;
    // A screen 100 wide with a frame 50 wide at Left 80 gives right = 130, so the canvas becomes
    // 130 wide. The widened size can pass the limit although the screen did not, hence the second
    // check below.
    const long width = std::max<long>(gif->SWidth, right);
    const long height = std::max<long>(gif->SHeight, bottom);
    if (width > maxSide || height > maxSide) {
      error = tooLargeText("GIF", width, height, maxSide);
      return false;
    }
    // The frame's own colour table goes before the one shared by the whole file; either may be
    // absent.
    const ColorMapObject* colours = frame.ColorMap ? frame.ColorMap : gif->SColorMap;
    if (frame.Width <= 0 || frame.Height <= 0 || !colours) {
      error = damaged("GIF",
                      frame.Width <= 0 || frame.Height <= 0 ? "an empty image" : "no colour table");
      return false;
    }
    if (!image.allocate(static_cast<int>(width), static_cast<int>(height))) {
      error = "out of memory";
      return false;
    }
    // Zero is black with alpha 0. The drawing below relies on it twice: skipped pixels stay
    // transparent, and an index past the table sets only the alpha and so comes out black.
    std::memset(image.rgba.get(), 0, static_cast<std::size_t>(width) * height * 4);
    std::vector<GifPixelType> line(static_cast<std::size_t>(frame.Width));
    // An interlaced image's rows come in four passes.
    static constexpr int kStart[] = {0, 4, 2, 1}, kStep[] = {8, 8, 4, 2};
    // For an interlaced frame of 10 rows the passes bring rows 0 and 8, then 4, then 2 and 6, then
    // 1, 3, 5, 7 and 9. Lines are read in file order and `y` says where each belongs.
    const int passes = frame.Interlace ? 4 : 1;
    for (int pass = 0; pass < passes; ++pass) {
      const int start = frame.Interlace ? kStart[pass] : 0,
                step = frame.Interlace ? kStep[pass] : 1;
      for (int y = start; y < frame.Height; y += step) {
        if (DGifGetLine(gif.get(), line.data(), frame.Width) == GIF_ERROR) return failed();
        // The frame's row y lies Top rows down and Left pixels in on the canvas. The canvas was
        // widened to hold the frame's right and bottom edges, so the writes stay inside it.
        std::uint8_t* out = image.rgba.get() + (static_cast<std::size_t>(frame.Top + y) * width +
                                                static_cast<std::size_t>(frame.Left)) *
                                                   4;
        for (int x = 0; x < frame.Width; ++x, out += 4) {
          const int index = line[static_cast<std::size_t>(x)];
          if (index == transparent) continue;
          if (index < colours->ColorCount) {
            out[0] = colours->Colors[index].Red;
            out[1] = colours->Colors[index].Green;
            out[2] = colours->Colors[index].Blue;
          }  // a colour past the table's end is black
          out[3] = 255;
        }
      }
    }
    // Returns with the first image drawn; any records after it are left unread.
    return true;
  }
}

// --- WebP (libwebp): a still image, or an animation's first frame ---

bool looksLikeWebp(std::span<const std::uint8_t> bytes) {
  return bytes.size() >= 12 && std::memcmp(bytes.data(), "RIFF", 4) == 0 &&
         std::memcmp(bytes.data() + 8, "WEBP", 4) == 0;
}

std::string webpStatus(VP8StatusCode status) {
  switch (status) {
    case VP8_STATUS_OUT_OF_MEMORY:
      return "out of memory";
    case VP8_STATUS_NOT_ENOUGH_DATA:
      return "the file is cut short";
    case VP8_STATUS_UNSUPPORTED_FEATURE:
      return "a feature it uses is not supported";
    default:
      return "bad data";
  }
}

// The header gives the size and whether the file is animated. A still image is decoded straight
// into the samples; an animation goes through libwebp's animation decoder, and its first composed
// canvas is copied.
bool decodeWebp(std::span<const std::uint8_t> bytes, int maxSide, RgbaImage& image,
                std::string& error) {
  WebPBitstreamFeatures features;
  if (const VP8StatusCode status = WebPGetFeatures(bytes.data(), bytes.size(), &features);
      status != VP8_STATUS_OK) {
    error = damaged("WebP", webpStatus(status));
    return false;
  }
  if (features.width > maxSide || features.height > maxSide) {
    error = tooLargeText("WebP", features.width, features.height, maxSide);
    return false;
  }
  if (!image.allocate(features.width, features.height)) {
    error = "out of memory";
    return false;
  }
  const std::size_t size = static_cast<std::size_t>(image.width) * image.height * 4;
  if (!features.has_animation) {
    WebPDecoderConfig config;
    WebPInitDecoderConfig(&config);
    config.output.colorspace = MODE_RGBA;
    // Tells libwebp that the output memory is the caller's: it writes into image.rgba, bounded by
    // stride and size, and WebPFreeDecBuffer does not free it.
    config.output.is_external_memory = 1;
    config.output.u.RGBA.rgba = image.rgba.get();
    config.output.u.RGBA.stride = image.width * 4;
    config.output.u.RGBA.size = size;
    const VP8StatusCode status = WebPDecode(bytes.data(), bytes.size(), &config);
    WebPFreeDecBuffer(&config.output);
    if (status == VP8_STATUS_OK) return true;
    error = damaged("WebP", webpStatus(status));
    // A failed decode may have written part of the samples, so none are kept.
    image.allocate(0, 0);
    return false;
  }
  WebPAnimDecoderOptions options;
  WebPAnimDecoderOptionsInit(&options);
  options.color_mode = MODE_RGBA;
  options.use_threads = 0;
  const WebPData data{bytes.data(), bytes.size()};
  const std::unique_ptr<WebPAnimDecoder, decltype(&WebPAnimDecoderDelete)> decoder(
      WebPAnimDecoderNew(&data, &options), &WebPAnimDecoderDelete);
  WebPAnimInfo info;
  std::uint8_t* frame = nullptr;
  int timestamp = 0;
  // The order matters: each call needs the one before it to have succeeded. The canvas must have
  // the size allocated from the header, because the copy below takes `size` bytes from the frame.
  if (!decoder || !WebPAnimDecoderGetInfo(decoder.get(), &info) ||
      info.canvas_width != static_cast<std::uint32_t>(image.width) ||
      info.canvas_height != static_cast<std::uint32_t>(image.height) ||
      !WebPAnimDecoderGetNext(decoder.get(), &frame, &timestamp)) {
    error = damaged("WebP", "its animation cannot be read");
    image.allocate(0, 0);
    return false;
  }
  // The frame is the whole canvas, not just the part the first frame covers. It belongs to the
  // decoder and is gone when that is deleted on return, so it is copied.
  std::memcpy(image.rgba.get(), frame, size);
  return true;
}

// The order is the one in which signatures are tried and in which the names are listed in
// messages. A new format needs its entry here and, if its signature is longer, a larger
// kSignatureBytes.
constexpr ImageFormat kFormats[] = {
    {"PNG", looksLikePngBytes, decodePng},
    {"JPEG", looksLikeJpeg, decodeJpeg},
    {"GIF", looksLikeGif, decodeGif},
    {"WebP", looksLikeWebp, decodeWebp},
};

// The longest signature any format needs.
constexpr std::size_t kSignatureBytes = 12;

}  // namespace

std::span<const ImageFormat> imageFormats() {
  return kFormats;
}

// The result points into the static table, so the caller does not own it and it stays valid. Null
// means that no signature matched.
const ImageFormat* imageFormatOf(std::span<const std::uint8_t> bytes) {
  for (const ImageFormat& format : kFormats)
    if (format.matches(bytes)) return &format;
  return nullptr;
}

// Reads only the start of the file, so a match says nothing about whether the rest can be decoded.
// A file shorter than the buffer passes on just the bytes it has. Null stands both for a file that
// cannot be opened and for an unknown format.
const ImageFormat* imageFormatOfFile(const std::string& path) {
  WholeFile why;
  std::FILE* file = openPlainFile(path, why);
  if (!file) return nullptr;
  std::uint8_t start[kSignatureBytes];
  const std::size_t got = std::fread(start, 1, sizeof start, file);
  std::fclose(file);
  return imageFormatOf({start, got});
}

std::string imageFormatNames() {
  std::string names;
  for (const ImageFormat& format : kFormats)
    names += (names.empty() ? "" : ", ") + std::string(format.name);
  return names;
}

std::string notAnImageText(const std::string& path) {
  return shownText(path) + ": not a picture file, and not an image kolvex reads (" +
         imageFormatNames() + ")";
}

RgbImage overBlack(const RgbaImage& image) {
  return overBlack(image.rgba.get(), image.width, image.height);
}

// `image` is written only once decoding has succeeded; on failure it keeps what it held and
// `error` says why.
bool readImageBytes(std::span<const std::uint8_t> bytes, RgbImage& image, std::string& error,
                    int maxSide) {
  const ImageFormat* format = imageFormatOf(bytes);
  if (!format) {
    error = "not an image kolvex reads (" + imageFormatNames() + ")";
    return false;
  }
  RgbaImage decoded;
  if (!format->decode(bytes, maxSide, decoded, error)) return false;
  image = overBlack(decoded);
  return true;
}

// Failures to read the file, including one over kMaxImageFileBytes, are told by readFailureText;
// from there on the errors are those of readImageBytes, called with its default size limit.
bool readImage(const std::string& path, RgbImage& image, std::string& error) {
  std::string data;
  const WholeFile read = readWholeFile(path, kMaxImageFileBytes, data);
  if (read.failedStep != WholeFile::Step::None) {
    error = readFailureText(read);
    return false;
  }
  return readImageBytes({reinterpret_cast<const std::uint8_t*>(data.data()), data.size()}, image,
                        error);
}

// Gives 1, the upright orientation, whenever the block is too short, malformed or without a usable
// entry, so bad metadata never stops an image from being shown.
int exifOrientation(std::span<const std::uint8_t> app1) {
  // "Exif\0\0", then a TIFF header: the byte order ("II" low byte first,
  // "MM" high byte first), 42, and where the first directory starts
  // (counted from the header). Each entry of the directory is 12 bytes: tag,
  // type, count, value. Every offset is checked against the block's end.
  constexpr std::size_t kTiff = 6;
  // 6 bytes of prefix and 8 of TIFF header make 14 at least, which lets the header's fields be
  // read without more checks. The sixth byte compared is the literal's own closing zero.
  if (app1.size() < kTiff + 8 || std::memcmp(app1.data(), "Exif\0", 6) != 0) return 1;
  const std::span<const std::uint8_t> tiff = app1.subspan(kTiff);
  const bool little = tiff[0] == 'I' && tiff[1] == 'I';
  if (!little && !(tiff[0] == 'M' && tiff[1] == 'M')) return 1;
  // Neither this nor u32 checks its offset: the caller must know that the 2 or 4 bytes are there.
  const auto u16 = [&](std::size_t at) -> unsigned {
    return little ? tiff[at] | tiff[at + 1] << 8 : tiff[at] << 8 | tiff[at + 1];
  };
  const auto u32 = [&](std::size_t at) -> std::uint32_t {
    return little ? u16(at) | static_cast<std::uint32_t>(u16(at + 2)) << 16
                  : static_cast<std::uint32_t>(u16(at)) << 16 | u16(at + 2);
  };
  if (u16(2) != 42) return 1;
  const std::uint32_t directory = u32(4);
  // Leaves room for the 2-byte entry count. The subtraction cannot wrap, as at least 8 bytes are
  // there.
  if (directory > tiff.size() - 2) return 1;
  const unsigned entries = u16(directory);
  for (unsigned i = 0; i < entries; ++i) {
    // With the directory at 8, entry 1 starts at 8 + 2 + 12 = 22 and needs 34 bytes in all. The
    // count comes from the file, so each entry is checked before it is read.
    const std::size_t entry = directory + 2 + static_cast<std::size_t>(i) * 12;
    if (entry + 12 > tiff.size()) return 1;
    constexpr unsigned kOrientationTag = 0x0112, kShort = 3;
    if (u16(entry) != kOrientationTag) continue;
    if (u16(entry + 2) != kShort || u32(entry + 4) < 1) return 1;
    // A short fills the first two of the four value bytes in either byte order, so it is read at
    // offset 8 and not as a u32.
    const unsigned value = u16(entry + 8);
    return value >= 1 && value <= 8 ? static_cast<int>(value) : 1;
  }
  return 1;
}

// Builds the turned image beside the old one and swaps it in at the end. Orientation 1 and values
// outside 1 to 8 change nothing and count as success. When memory runs out it returns false and
// `image` is as it was.
bool orientImage(RgbaImage& image, int orientation) {
  if (orientation < 2 || orientation > 8) return true;
  // Each orientation undone: whether the sides trade places, then whether
  // the stored columns and rows are taken from the far end.
  struct Turn {
    bool across, backX, backY;
  };
  static constexpr Turn kTurns[] = {{false, true, false}, {false, true, true}, {false, false, true},
                                    {true, false, false}, {true, false, true}, {true, true, true},
                                    {true, true, false}};
  // The table starts at orientation 2. Orientation 6 is entry 4, {true, false, true}: a stored 4 x
  // 3 image becomes 3 x 4, and its top left pixel comes from stored column 0, row 3 - 1 - 0 = 2, a
  // quarter turn clockwise.
  const Turn turn = kTurns[orientation - 2];
  const int w = image.width, h = image.height;
  RgbaImage turned;
  if (!turned.allocate(turn.across ? h : w, turn.across ? w : h)) return false;
  // Moves each pixel as one 32-bit word. The bytes are only copied, so the machine's byte order
  // does not matter.
  const auto* in = reinterpret_cast<const std::uint32_t*>(image.rgba.get());
  auto* out = reinterpret_cast<std::uint32_t*>(turned.rgba.get());
  for (int y = 0; y < turned.height; ++y) {
    for (int x = 0; x < turned.width; ++x) {
      // The stored pixel that lands at (x, y).
      const int sx = turn.across ? y : x, sy = turn.across ? x : y;
      out[static_cast<std::size_t>(y) * turned.width + x] =
          in[static_cast<std::size_t>(turn.backY ? h - 1 - sy : sy) * w +
             (turn.backX ? w - 1 - sx : sx)];
    }
  }
  // Only now may the old samples go, as `in` points into them during the loop.
  image = std::move(turned);
  return true;
}

}  // namespace kolvex
