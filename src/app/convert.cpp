#include "app/convert.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <iostream>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "app/image_formats.h"
#include "core/start_up.h"
#include "files/picture_file.h"
#include "hosts/common/null_host.h"
#include "machine/errors.h"
#include "machine/machine.h"
#include "machine/screen.h"
#include "os/atomic_file.h"
#include "os/read_file.h"
#include "program/layout.h"
#include "program/program.h"
#include "text/shown_text.h"

namespace kolvex {

namespace {

// A started program on a quiet host, as the window would show it after
// start-up.
struct QuietRun {
  explicit QuietRun(Date date) : machine(host) {
    host.date = date;
    program = std::make_unique<Program>(machine);
    startUp(*program);
  }
  NullHost host;  // nobody at it: no key ever comes, and a wait for one ends the run
  Machine machine;
  std::unique_ptr<Program> program;
};

// Reports a run that stopped before it was done: `failed` leads an error's
// message, `doing` says what the run was at when it ended. Always 1.
int reportStop(QuietRun* run, const RunStop& stop, const std::string& failed,
               const std::string& doing, std::ostream& err) {
  if (run) run->machine.files.abandonAll();  // never a partial file
  err << "kolvex: convert: ";
  switch (stop.kind) {
    case RunStop::Kind::Error:
      err << failed << ": " << stop.message << " (error " << stop.status << ")";
      break;
    case RunStop::Kind::Mouse:
      err << stop.message;
      break;
    default:
      err << "the program ended while " << doing;
      break;
  }
  err << "\n";
  return 1;
}

// How a file starts, as Load would take it: a picture file of kind 1 or 2
// starts with its tag ("NEW" in quotes), and Load reads any other file as a
// legacy picture file, a list of numbers (after blanks, a digit, a sign or
// a point). A file that starts otherwise is no picture file, though the
// legacy reader may still make a picture of it.
enum class FileStart { Unreadable, PictureFile, Other };

FileStart fileStart(const std::string& path) {
  WholeFile why;
  std::FILE* file = openPlainFile(path, why);
  if (!file) return FileStart::Unreadable;
  char start[64];
  const std::size_t got = std::fread(start, 1, sizeof start, file);
  std::fclose(file);
  const std::string_view text(start, got);
  const std::size_t first = text.find_first_not_of(" \t\r\n");
  if (first == std::string_view::npos) return FileStart::Other;
  if (text.substr(first).starts_with("\"NEW\"")) return FileStart::PictureFile;
  return std::strchr("0123456789+-.", text[first]) ? FileStart::PictureFile : FileStart::Other;
}

// Whether Load takes the file (on a program of its own, which nobody sees).
bool loadsAsPicture(const std::string& path) {
  std::unique_ptr<QuietRun> run;
  const RunStop stop = catchStop([&] {
    run = std::make_unique<QuietRun>(localDate());
    loadPicture(*run->program, path);
  });
  if (run) run->machine.files.abandonAll();
  return stop.finished();
}

int pictureToPng(const ConvertRequest& request, Date date, std::ostream& err) {
  std::unique_ptr<QuietRun> run;
  const RunStop stop = catchStop([&] {
    run = std::make_unique<QuietRun>(date);
    // Exactly what Load does with the name typed.
    run->program->screen.fillBox(kCanvas.x1, kCanvas.y1, kCanvas.x2, kCanvas.y2, 0);
    loadPicture(*run->program, request.in);
  });
  if (stop.kind == RunStop::Kind::Error && fileStart(request.in) == FileStart::Other) {
    run->machine.files.abandonAll();
    err << "kolvex: convert: " << notAnImageText(request.in) << "\n";
    return 1;
  }
  if (!stop.finished())
    return reportStop(run.get(), stop,
                      "cannot load " + shownText(request.in) + " as a picture file",
                      "loading " + shownText(request.in), err);
  const Screen& screen = run->program->screen;
  const int x1 = request.screen ? 0 : kCanvas.x1, y1 = request.screen ? 0 : kCanvas.y1;
  const int width = request.screen ? kScreenWidth : kCanvas.width();
  const int height = request.screen ? kScreenHeight : kCanvas.height();
  std::vector<std::uint8_t> cut(static_cast<std::size_t>(width) * height);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      cut[static_cast<std::size_t>(y) * width + x] = screen.pixel(x1 + x, y1 + y);
  std::string error;
  if (request.thumbnail) {
    // The colours as the palette shows them, scaled down with the box filter.
    RgbImage image;
    image.width = width;
    image.height = height;
    image.rgb.reserve(cut.size() * 3);
    for (std::uint8_t colour : cut) {
      const Rgb6 c = screen.dac(colour);
      image.rgb.insert(image.rgb.end(), {dacTo8(c.r), dacTo8(c.g), dacTo8(c.b)});
    }
    if (!writeRgbPng(request.out, fitImage(image, *request.thumbnail, *request.thumbnail),
                     &error)) {
      err << "kolvex: convert: cannot write " << shownText(request.out) << ": " << error << "\n";
      return 1;
    }
    return 0;
  }
  if (!writeIndexedPng(request.out, cut.data(), width, height, screen.palette(), &error)) {
    err << "kolvex: convert: cannot write " << shownText(request.out) << ": " << error << "\n";
    return 1;
  }
  return 0;
}

int imageToPicture(const ConvertRequest& request, Date date, std::ostream& err) {
  RgbImage image;
  std::string error;
  if (!readImage(request.in, image, error)) {
    err << "kolvex: convert: cannot read " << shownText(request.in) << ": " << error << "\n";
    return 1;
  }
  // Where the picture goes: the canvas, or one frame of it.
  int x1 = kCanvas.x1, y1 = kCanvas.y1, width = kCanvas.width(), height = kCanvas.height();
  std::string frameName = "FULL";
  if (request.frame) {
    const FrameRect& f = kFrames[static_cast<std::size_t>(*request.frame - 1)];
    x1 = f.x1;
    y1 = f.y1;
    width = f.x2 - f.x1 + 1;
    height = f.y2 - f.y1 + 1;
    frameName = f.name;
  }
  if (request.cover) {
    image = coverImage(image, width, height);
  } else if (image.width > width || image.height > height) {
    if (!request.fit) {
      err << "kolvex: convert: " << shownText(request.in) << " is " << image.width << " x "
          << image.height << " pixels; "
          << (request.frame ? "frame " + std::to_string(*request.frame) : "the canvas")
          << " takes at most " << width << " x " << height
          << " (--fit scales it down, --cover fills it)\n";
      return 1;
    }
    image = fitImage(image, width, height);
  }

  std::unique_ptr<QuietRun> run;
  const RunStop stop = catchStop([&] {
    run = std::make_unique<QuietRun>(date);
    Screen& screen = run->program->screen;
    // A black canvas, as Load leaves it before it puts the frames back, so
    // that loading the file shows exactly these pixels.
    screen.fillBox(kCanvas.x1, kCanvas.y1, kCanvas.x2, kCanvas.y2, 0);
    const std::vector<std::uint8_t> colours =
        mapToColours(image, request.dither.value_or(Dither::FloydSteinberg));
    for (int y = 0; y < image.height; ++y)
      for (int x = 0; x < image.width; ++x)
        screen.pset(x1 + x, y1 + y, colours[static_cast<std::size_t>(y) * image.width + x]);
    saveFrames(*run->program, request.out, frameName);
  });
  if (!stop.finished())
    return reportStop(run.get(), stop, "cannot write " + shownText(request.out),
                      "writing " + shownText(request.out), err);
  return 0;
}

// The 16 colours as a palette file of `format`: every colour's name is its
// number.
std::string paletteText(const Colours& colours, PaletteFormat format) {
  std::string text;
  if (format == PaletteFormat::Gimp) {
    text = "GIMP Palette\nName: Kolvex\nColumns: 8\n#\n";
    for (std::size_t i = 0; i < 16; ++i) {
      char line[64];
      std::snprintf(line, sizeof line, "%3d %3d %3d\tcolour %zu\n", colours[i][0], colours[i][1],
                    colours[i][2], i);
      text += line;
    }
  } else {  // JASC, with the line ends of the programs that read it
    text = "JASC-PAL\r\n0100\r\n16\r\n";
    for (const auto& c : colours)
      text +=
          std::to_string(c[0]) + " " + std::to_string(c[1]) + " " + std::to_string(c[2]) + "\r\n";
  }
  return text;
}

// --palette OUT [IN]: the colours the screen shows after start-up, or after
// IN is loaded (a legacy picture file sets colour 12).
int writePalette(const ConvertRequest& request, Date date, std::ostream& err) {
  Colours colours = shownColours();
  if (!request.in.empty()) {
    std::unique_ptr<QuietRun> run;
    const RunStop stop = catchStop([&] {
      run = std::make_unique<QuietRun>(date);
      loadPicture(*run->program, request.in);
    });
    if (!stop.finished())
      return reportStop(run.get(), stop,
                        "cannot load " + shownText(request.in) + " as a picture file",
                        "loading " + shownText(request.in), err);
    for (int i = 0; i < 16; ++i) {
      const Rgb6 c = run->program->screen.dac(i);
      colours[static_cast<std::size_t>(i)] = {dacTo8(c.r), dacTo8(c.g), dacTo8(c.b)};
    }
  }
  std::string error;
  if (*request.palette == PaletteFormat::Png) {
    RgbImage strip{16, 1, {}};
    for (const auto& c : colours) strip.rgb.insert(strip.rgb.end(), c.begin(), c.end());
    writeRgbPng(request.out, strip, &error);
  } else {
    error = replaceFile(request.out, paletteText(colours, *request.palette));
  }
  if (!error.empty()) {
    err << "kolvex: convert: cannot write " << shownText(request.out) << ": " << error << "\n";
    return 1;
  }
  return 0;
}

}  // namespace

std::optional<CanvasImage> readImageForCanvas(const std::string& path) {
  // No image: Load takes it, and shows why when it cannot.
  if (!imageFormatOfFile(path)) {
    if (fileStart(path) == FileStart::Other && !loadsAsPicture(path))
      std::cerr << "kolvex: " << notAnImageText(path) << "\n";
    return std::nullopt;
  }
  RgbImage image;
  std::string error;
  if (!readImage(path, image, error)) {
    std::cerr << "kolvex: " << shownText(path) << ": " << error << "\n";
    return std::nullopt;
  }
  return imageForCanvas(image);
}

int runConvert(const ConvertRequest& request, const std::optional<Date>& date, std::ostream& err) {
  if (request.palette && request.in.empty()) return writePalette(request, localDate(), err);
  // Only a plain file is read: a pipe or a device is refused, not waited on.
  WholeFile why;
  if (std::FILE* file = openPlainFile(request.in, why)) {
    std::fclose(file);
  } else {
    err << "kolvex: convert: cannot read " << shownText(request.in) << ": " << readFailureText(why)
        << "\n";
    return 1;
  }
  // Writing over the input would destroy it before it is read whole.
  std::error_code same;
  if (std::filesystem::equivalent(request.in, request.out, same)) {
    err << "kolvex: convert: " << shownText(request.out)
        << " is the input itself; choose another output\n";
    return 2;
  }
  const Date when = date ? *date : localDate();
  if (request.palette) return writePalette(request, when, err);
  // The input's content decides the direction.
  const ImageFormat* format = imageFormatOfFile(request.in);
  if (format && (request.screen || request.thumbnail)) {
    err << "kolvex: convert: " << (request.screen ? "--screen" : "--thumbnail")
        << " is for a picture file to PNG; " << shownText(request.in) << " is a " << format->name
        << " image\n";
    return 2;
  }
  if (!format && (request.frame || request.fit || request.cover || request.dither)) {
    err << "kolvex: convert: --frame, --fit, --cover and --dither are for an image to a picture "
           "file; "
        << shownText(request.in) << " is not an image kolvex reads (" << imageFormatNames()
        << ")\n";
    return 2;
  }
  return format ? imageToPicture(request, when, err) : pictureToPng(request, when, err);
}

}  // namespace kolvex
