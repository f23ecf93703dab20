/*
 * Turns the argument list into a CommandLine, or throws a CommandLineError whose text tells the
 * user what is wrong. parseCommandLine passes the list to parseConvert when it starts with
 * convert, and reads the other options itself. Both loops wrap an option in an OptionArgument,
 * which splits --name=value and moves the loop's index past a value taken from the next argument.
 * Rules between options are checked after the loop, so they hold in whatever order the options
 * come. --help and --version return at once, ahead of those checks.
 */
#include "app/command_line.h"

#include <charconv>
#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "app/png_image.h"
#include "os/clock.h"
#include "text/shown_text.h"

namespace kolvex {

namespace {

// `text` read as a whole number from `low` to `high`, in decimal with
// nothing before or after it. Throws CommandLineError with `needs` (what
// the option takes) for anything else.
int wholeNumber(const std::string& text, int low, int high, const std::string& needs) {
  int value = 0;
  // from_chars skips no spaces and takes no plus sign. It stops at the first character that does
  // not fit, so 12x gives 12 with end at the x and is refused below; a number too large for int
  // sets ec.
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || end != text.data() + text.size() || value < low || value > high)
    throw CommandLineError(needs + ", not '" + shownText(text) + "'");
  return value;
}

double parseClock(const std::string& text) {
  double value = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  // from_chars also reads nan and inf. A NaN would pass both range comparisons, as each is false
  // for it, so isfinite has to refuse it.
  if (ec != std::errc() || end != text.data() + text.size() || !std::isfinite(value) || value < 0 ||
      value >= 86400)
    throw CommandLineError(
        "--clock needs the seconds after midnight, from 0 to below 86400, not '" + shownText(text) +
        "'");
  return value;
}

Date parseDate(const std::string& text) {
  std::optional<Date> date = parseDateText(text);
  if (!date)
    throw CommandLineError("--date needs a date as MM-DD-YYYY, not '" + shownText(text) + "'");
  return *date;
}

// The argument at `index` read as an option: its name, and its value either
// inline (--name=value) or as the next argument (which `index` then passes).
class OptionArgument {
 public:
  OptionArgument(const std::vector<std::string>& args, std::size_t& index)
      : name(args[index]), args_(args), index_(index) {
    // Only the first equals sign splits, so --shot=a=b.png gives the value a=b.png. A name without
    // two leading dashes stays whole, so a picture called a=b can be opened.
    if (std::size_t eq = name.find('='); eq != std::string::npos && name.starts_with("--")) {
      inline_ = name.substr(eq + 1);
      name.resize(eq);
    }
  }
  std::string value() {
    // An empty inline value, as in --script=, is still a value; refusing it is left to the caller.
    if (inline_) return *inline_;
    if (index_ + 1 >= args_.size()) throw CommandLineError(shownText(name) + " needs a value");
    // Moves the caller's loop index too, so the value is not read again as an argument. It is
    // taken even when it starts with a dash. Call this once for an option: a second call would
    // take one more argument.
    return args_[++index_];
  }
  void noValue() const {
    // Refuses --fullscreen=yes, say, instead of dropping the value.
    if (inline_) throw CommandLineError(shownText(name) + " takes no value");
  }

  std::string name;

 private:
  const std::vector<std::string>& args_;
  // The loop's own counter, not a copy.
  std::size_t& index_;
  // Unset when there was no equals sign, which is not the same as an empty value.
  std::optional<std::string> inline_;
};

int parseFrame(const std::string& text) {
  // Exactly one character, so 04 and +4 are refused and the subtraction below gives 1 to 4.
  if (text.size() != 1 || text[0] < '1' || text[0] > '4')
    throw CommandLineError("--frame needs a frame number from 1 to 4, not '" + shownText(text) +
                           "'");
  return text[0] - '0';
}

// The palette file --palette writes, by the name's extension (any case).
std::optional<PaletteFormat> paletteFormat(const std::string& name) {
  const std::size_t dot = name.rfind('.');
  // A dot with a slash after it belongs to a folder: in my.files/colours the name has no
  // extension.
  if (dot == std::string::npos || name.find('/', dot) != std::string::npos) return std::nullopt;
  std::string extension = name.substr(dot);
  // Only A to Z are changed, whatever the locale, so .PNG and .Png both match .png.
  for (char& c : extension)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  if (extension == ".gpl") return PaletteFormat::Gimp;
  if (extension == ".pal") return PaletteFormat::Jasc;
  if (extension == ".png") return PaletteFormat::Png;
  return std::nullopt;
}

// `convert IN OUT [--screen] [--thumbnail SIZE] [--frame N] [--fit | --cover]
// [--dither WAY] [--date MM-DD-YYYY]`, or `convert --palette OUT [IN]`.
CommandLine parseConvert(const std::vector<std::string>& args) {
  CommandLine cl;
  ConvertRequest request;
  std::optional<std::string> paletteOut;
  std::vector<std::string> files;
  bool optionsEnded = false;
  // Starts at 1 because the first argument is the word convert.
  for (std::size_t i = 1; i < args.size(); ++i) {
    std::string name = args[i];
    // A lone dash counts as a file name, and so does everything after a bare --, which lets a file
    // name start with a dash. An empty argument lands here too and is refused after the loop.
    if (optionsEnded || !name.starts_with("-") || name == "-") {
      files.push_back(name);
      continue;
    }
    OptionArgument option(args, i);
    name = option.name;
    // A lambda, so that the next argument is taken only in the branches that call it; an option
    // without a value must leave it alone.
    const auto value = [&] { return option.value(); };
    const auto noValue = [&] { option.noValue(); };
    if (name == "--") {
      optionsEnded = true;
    } else if (name == "--help" || name == "-h") {
      noValue();
      cl.help = true;
      return cl;
    } else if (name == "--screen") {
      noValue();
      request.screen = true;
    } else if (name == "--thumbnail") {
      // Starting at 1 keeps a given size from counting as false in the tests after the loop.
      request.thumbnail = wholeNumber(
          value(), 1, kMaxImageSide,
          "--thumbnail needs a size in pixels from 1 to " + std::to_string(kMaxImageSide));
    } else if (name == "--fit") {
      noValue();
      request.fit = true;
    } else if (name == "--cover") {
      noValue();
      request.cover = true;
    } else if (name == "--dither") {
      const std::string way = value();
      Dither dither{};
      if (!parseDither(way, dither))
        throw CommandLineError("--dither needs none, floyd-steinberg or ordered, not '" +
                               shownText(way) + "'");
      request.dither = dither;
    } else if (name == "--palette") {
      paletteOut = value();
      if (paletteOut->empty()) throw CommandLineError("--palette needs a file name");
      // Checked as soon as the name is read, so the format looked up again after the loop is known
      // to exist.
      if (!paletteFormat(*paletteOut))
        throw CommandLineError("--palette writes a .gpl, .pal or .png file, not '" +
                               shownText(*paletteOut) + "'");
    } else if (name == "--frame") {
      request.frame = parseFrame(value());
    } else if (name == "--date") {
      cl.date = parseDate(value());
    } else {
      throw CommandLineError(
          "convert: unknown option '" + shownText(name) +
          "' (--screen, --thumbnail SIZE, --frame N, --fit, --cover, --dither WAY, --palette OUT, "
          "--date)");
    }
  }
  // Comes before the rule of two files, since here the output is the option's value and the input
  // may be left out. The date is not among the options refused, as it is stored in cl and not in
  // the request.
  if (paletteOut) {
    if (files.size() > 1)
      throw CommandLineError("convert --palette OUT takes one picture file at most");
    if (request.screen || request.thumbnail || request.frame || request.fit || request.cover ||
        request.dither)
      throw CommandLineError("convert --palette OUT [IN] takes no other option but --date");
    if (!files.empty() && files[0].empty())
      throw CommandLineError("convert needs non-empty file names");
    request.palette = paletteFormat(*paletteOut);
    request.out = *paletteOut;
    // With no file given, request.in keeps its default.
    if (!files.empty()) request.in = files[0];
    cl.convert = request;
    return cl;
  }
  if (files.size() != 2) throw CommandLineError("convert needs an input and an output file");
  if (files[0].empty() || files[1].empty())
    throw CommandLineError("convert needs non-empty file names");
  if (request.fit && request.cover)
    throw CommandLineError("convert: --fit fits the image in, --cover fills; give one of them");
  // The two groups belong to opposite directions, so an option from each cannot be combined.
  if ((request.screen || request.thumbnail) &&
      (request.frame || request.fit || request.cover || request.dither))
    throw CommandLineError(
        "convert: --screen and --thumbnail are for a picture to PNG, --frame, --fit, --cover and "
        "--dither for a PNG to a picture");
  request.in = files[0];
  request.out = files[1];
  cl.convert = request;
  return cl;
}

}  // namespace

CommandLine parseCommandLine(const std::vector<std::string>& args) {
  // Only the first argument is looked at: after another option, convert is read as the name of a
  // picture to open.
  if (!args.empty() && args[0] == "convert") return parseConvert(args);
  CommandLine cl;
  for (std::size_t i = 0; i < args.size(); ++i) {
    OptionArgument option(args, i);
    const std::string& name = option.name;
    const auto value = [&] { return option.value(); };
    const auto noValue = [&] { option.noValue(); };
    if (name == "--help" || name == "-h") {
      noValue();
      cl.help = true;
      // Later arguments are not read, so a mistake after --help goes unreported, while one before
      // it has already thrown.
      return cl;
    } else if (name == "--version") {
      noValue();
      cl.version = true;
      return cl;
    } else if (name == "--scale") {
      // The lowest value is 1, so the 0 tested after the loop means that no scale was given.
      cl.scale = wholeNumber(value(), 1, 64, "--scale needs a whole number from 1 to 64");
    } else if (name == "--fullscreen") {
      noValue();
      cl.fullscreen = true;
    } else if (name == "--script") {
      cl.script = value();
    } else if (name == "--shot") {
      cl.shot = value();
    } else if (name == "--state") {
      cl.state = value();
    } else if (name == "--date") {
      cl.date = parseDate(value());
    } else if (name == "--clock") {
      cl.clock = parseClock(value());
    } else if (name == "--record") {
      cl.record = value();
      if (cl.record->empty()) throw CommandLineError("--record needs a file name");
    } else if (name == "--recover") {
      noValue();
      cl.recover = true;
    } else if (name == "--keep-unsaved") {
      noValue();
      cl.keepUnsaved = true;
    } else if (name.starts_with("-")) {
      // Has to follow the named options, since they start with a dash as well. A lone dash is
      // refused here, unlike in convert.
      throw CommandLineError("unknown option '" + shownText(name) + "'");
    } else if (!cl.open) {
      if (name.empty()) throw CommandLineError("the picture to open needs a file name");
      cl.open = name;
    } else {
      throw CommandLineError("unexpected argument '" + shownText(name) +
                             "' (one picture file at most)");
    }
    // Run after each argument, so an empty name is refused whether it came inline or as an
    // argument of its own.
    if (cl.script && cl.script->empty()) throw CommandLineError("--script needs a file name");
    if (cl.shot && cl.shot->empty()) throw CommandLineError("--shot needs a file name");
    if (cl.state && cl.state->empty()) throw CommandLineError("--state needs a file name");
  }
  // A script runs without a window, so the window's options are refused and not silently ignored.
  if (cl.script && (cl.scale != 0 || cl.fullscreen))
    throw CommandLineError(
        "--scale and --fullscreen are for the window; --script runs without one");
  if (cl.recover && cl.open)
    throw CommandLineError("--recover opens the newest unsaved picture; give no picture with it");
  if (cl.script && cl.record)
    throw CommandLineError("--record is for the window; --script already replays a script");
  return cl;
}

// The included file supplies string literals, which the compiler joins into one. An include needs
// a line to itself, so the semicolon stands on the next.
std::string usageText() {
  // docs/usage.txt, made into string literals at build time (devtools/usage_text.cpp).
  return
#include "usage_text.inc"
      ;
}

}  // namespace kolvex
