#include "app/command_line.h"

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <memory>
#include <sstream>

#include "app/convert.h"
#include "app/headless_run.h"
#include "app/png_image.h"
#include "app/state_json.h"
#include "core/start_up.h"
#include "hosts/headless/headless_host.h"
#include "hosts/headless/recording_host.h"
#include "machine/machine.h"
#include "os/atomic_file.h"
#include "program/program.h"

#ifdef KOLVEX_HAVE_DESKTOP
#include "hosts/desktop/desktop_host.h"
#endif

#ifndef KOLVEX_VERSION
#define KOLVEX_VERSION "unknown"
#endif

namespace kolvex {

namespace {

// Exit status for a command line or script that cannot be run.
constexpr int kBadCommandLine = 2;

int parseScale(const std::string& text) {
  int value = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || end != text.data() + text.size() || value < 1 || value > 64)
    throw CommandLineError("--scale needs a whole number from 1 to 64, not '" + text + "'");
  return value;
}

double parseClock(const std::string& text) {
  double value = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || end != text.data() + text.size() || !std::isfinite(value) || value < 0 ||
      value >= 86400)
    throw CommandLineError(
        "--clock needs the seconds after midnight, from 0 to below 86400, not '" + text + "'");
  return value;
}

Date parseDate(const std::string& text) {
  std::optional<Date> date = parseDateText(text);
  if (!date) throw CommandLineError("--date needs a date as MM-DD-YYYY, not '" + text + "'");
  return *date;
}

// The run has ended: write the outputs the command line asked for.
void writeOutputs(const std::uint8_t* pixels, const Rgb6* palette, const std::string& state,
                  const CommandLine& cl, std::ostream& err) {
  if (cl.shot) {
    std::string error;
    if (!writeIndexedPng(*cl.shot, pixels, kScreenWidth, kScreenHeight, palette, &error))
      err << "kolvex: cannot write the screenshot " << *cl.shot << ": " << error << "\n";
  }
  if (cl.state) {
    if (int e = replaceFile(*cl.state, state))
      err << "kolvex: cannot write the state " << *cl.state << ": " << errorText(e) << "\n";
  }
}

int runHeadless(const CommandLine& cl, std::ostream& err) {
  const std::string& file = *cl.script;
  std::string text;
  {
    std::ifstream in(file, std::ios::binary);
    if (!in) {
      err << "kolvex: cannot read the script " << file << ": " << std::strerror(errno) << "\n";
      return kBadCommandLine;
    }
    std::ostringstream buffer;
    buffer << in.rdbuf();
    if (in.bad()) {
      err << "kolvex: cannot read the script " << file << "\n";
      return kBadCommandLine;
    }
    text = buffer.str();
  }
  RunOutcome outcome;
  try {
    outcome = runScript(text, HeadlessOptions{cl.date, cl.clock, {}}, cl.open);
  } catch (const ScriptError& e) {
    err << "kolvex: " << file << ":" << e.line << ": " << e.what() << "\n";
    return kBadCommandLine;
  }
  for (const std::string& e : outcome.shotErrors)
    err << "kolvex: cannot write the screenshot " << e << "\n";
  writeOutputs(outcome.screen.pixels.data(), outcome.screen.palette.data(), outcome.stateJson, cl,
               err);
  return outcome.status;
}

int runDesktop(const CommandLine& cl, std::ostream& err) {
#ifdef KOLVEX_HAVE_DESKTOP
  DesktopOptions options;
  options.scale = cl.scale;
  options.fullscreen = cl.fullscreen;
  options.date = cl.date;
  options.clock = cl.clock;
  std::unique_ptr<Host> host;
  try {
    host = makeDesktopHost(options);
  } catch (const std::exception& e) {
    err << "kolvex: cannot open the window: " << e.what() << "\n"
        << "kolvex: use --script FILE to run without a display\n";
    return kBadCommandLine;
  }
  // --record: the session's input goes to the script file as it comes.
  std::ofstream recordFile;
  std::unique_ptr<RecordingHost> recorder;
  if (cl.record) {
    recordFile.open(*cl.record, std::ios::binary | std::ios::trunc);
    if (!recordFile) {
      err << "kolvex: cannot write the recording " << *cl.record << ": " << std::strerror(errno)
          << "\n";
      return kBadCommandLine;
    }
    recorder = std::make_unique<RecordingHost>(*host, recordFile);
    recorder->comment("kolvex " KOLVEX_VERSION " session: replay with kolvex --script FILE" +
                      std::string(cl.open ? " " + *cl.open : ""));
  }
  Machine machine(recorder ? static_cast<Host&>(*recorder) : *host);
  auto program = std::make_unique<Program>(machine);
  const int status = runProgramOpening(*program, cl.open);
  machine.files.abandonAll();  // a save cut short never replaces a file
  if (recorder) {
    recorder->finish();
    if (recorder->failed())
      err << "kolvex: the recording " << *cl.record << " could not be written whole\n";
  }
  writeOutputs(machine.screen.pixels(), machine.screen.palette(), stateJson(*program), cl, err);
  return status;
#else
  (void)cl;
  err << "kolvex: this build has no desktop window; use --script FILE\n";
  return kBadCommandLine;
#endif
}

}  // namespace

namespace {

// The argument at `index` read as an option: its name, and its value either
// inline (--name=value) or as the next argument (which `index` then passes).
class OptionArgument {
 public:
  OptionArgument(const std::vector<std::string>& args, std::size_t& index)
      : name(args[index]), args_(args), index_(index) {
    if (std::size_t eq = name.find('='); eq != std::string::npos && name.starts_with("--")) {
      inline_ = name.substr(eq + 1);
      name.resize(eq);
    }
  }
  std::string value() {
    if (inline_) return *inline_;
    if (index_ + 1 >= args_.size()) throw CommandLineError(name + " needs a value");
    return args_[++index_];
  }
  void noValue() const {
    if (inline_) throw CommandLineError(name + " takes no value");
  }

  std::string name;

 private:
  const std::vector<std::string>& args_;
  std::size_t& index_;
  std::optional<std::string> inline_;
};

int parseFrame(const std::string& text) {
  if (text.size() != 1 || text[0] < '1' || text[0] > '4')
    throw CommandLineError("--frame needs a frame number from 1 to 4, not '" + text + "'");
  return text[0] - '0';
}

// `convert IN OUT [--screen] [--frame N] [--fit] [--date MM-DD-YYYY]`.
CommandLine parseConvert(const std::vector<std::string>& args) {
  CommandLine cl;
  ConvertRequest request;
  std::vector<std::string> files;
  bool optionsEnded = false;
  for (std::size_t i = 1; i < args.size(); ++i) {
    std::string name = args[i];
    if (optionsEnded || !name.starts_with("-") || name == "-") {
      files.push_back(name);
      continue;
    }
    OptionArgument option(args, i);
    name = option.name;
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
    } else if (name == "--fit") {
      noValue();
      request.fit = true;
    } else if (name == "--frame") {
      request.frame = parseFrame(value());
    } else if (name == "--date") {
      cl.date = parseDate(value());
    } else {
      throw CommandLineError("convert: unknown option '" + name +
                             "' (--screen, --frame N, --fit, --date)");
    }
  }
  if (files.size() != 2) throw CommandLineError("convert needs an input and an output file");
  if (files[0].empty() || files[1].empty())
    throw CommandLineError("convert needs non-empty file names");
  if (request.screen && (request.frame || request.fit))
    throw CommandLineError(
        "convert: --screen is for a picture to PNG, --frame and --fit for a PNG to a picture");
  request.in = files[0];
  request.out = files[1];
  cl.convert = request;
  return cl;
}

}  // namespace

CommandLine parseCommandLine(const std::vector<std::string>& args) {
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
      return cl;
    } else if (name == "--version") {
      noValue();
      cl.version = true;
      return cl;
    } else if (name == "--scale") {
      cl.scale = parseScale(value());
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
    } else if (name.starts_with("-")) {
      throw CommandLineError("unknown option '" + name + "'");
    } else if (!cl.open) {
      if (name.empty()) throw CommandLineError("the picture to open needs a file name");
      cl.open = name;
    } else {
      throw CommandLineError("unexpected argument '" + name + "' (one picture file at most)");
    }
    if (cl.script && cl.script->empty()) throw CommandLineError("--script needs a file name");
    if (cl.shot && cl.shot->empty()) throw CommandLineError("--shot needs a file name");
    if (cl.state && cl.state->empty()) throw CommandLineError("--state needs a file name");
  }
  if (cl.script && (cl.scale != 0 || cl.fullscreen))
    throw CommandLineError(
        "--scale and --fullscreen are for the window; --script runs without one");
  if (cl.script && cl.record)
    throw CommandLineError("--record is for the window; --script already replays a script");
  return cl;
}

std::string usageText() {
  return R"(NAME
    kolvex - a mouse-driven 16-colour paint program

SYNOPSIS
    kolvex [--scale N] [--fullscreen] [--record SCRIPT] [PICTURE]
                                                   desktop window
    kolvex --script FILE [--shot PNG] [--state JSON] [PICTURE]
                                                   headless, input from FILE
    kolvex convert IN OUT [--screen] [--frame N] [--fit]
                                                   picture file <-> PNG
    common: [--date MM-DD-YYYY] [--clock SECONDS] [--help] [--version]

DESCRIPTION
    Kolvex 2.0 paints on a 640 x 480 screen of 16 colours: a menu bar with
    FILE and EDIT, a tool panel (Paint, Box, Circle, Fill, Draw, Line, Text),
    a colour grid and a canvas. Pictures are saved as text files of numbers.
    Esc or FILE > EXIT ends the program.

    Without --script the program opens a window. With --script it runs
    without a window or display, taking its mouse and keyboard input from
    FILE, a script of lines such as "move 100 200", "down", "up",
    "key Enter" and "type hello"; see docs/scripting.md.

    PICTURE, when given, is loaded right after start-up exactly as FILE >
    LOAD would load it with that name typed (a picture file or a legacy
    picture file). A file that cannot be loaded is reported as a failed
    Load is, and the program goes on with the empty canvas.

OPTIONS
    --scale N
        Show each screen pixel as N x N window pixels (1 to 64). Without it,
        or when N is too large for the desktop, the window takes the largest
        whole factor that fits (saying so on standard error if N was given).
    --fullscreen
        Start in full screen. Alt+Enter switches between window and full
        screen while the program runs.
    --script FILE
        Run headless, with the input read from FILE.
    --shot PNG
        When the run ends, however it ends, write the screen to PNG as an
        indexed-colour image: each pixel's value is its colour number 0 to
        15, and the palette holds the 16 colour registers.
    --state JSON
        When the run ends, write the program's state record to JSON.
    --date MM-DD-YYYY
        Take this date instead of today's at start-up.
    --clock SECONDS
        Fix the time of day that the program reads, in seconds after
        midnight (0 to below 86400; fractions allowed).
    --record SCRIPT
        Write the session's input (pointer readings, keys, clock readings
        and the date) to SCRIPT as it goes, so that
        kolvex --script SCRIPT --shot X.png replays it to the same screen.
        Window only.
    --help
        Print this text and exit.
    --version
        Print the version and exit.

CONVERT
    kolvex convert IN OUT [--screen] [--frame N] [--fit] [--date MM-DD-YYYY]
    converts without a window. What IN holds decides the direction.

    A picture file (kind 1 or 2) or a legacy picture file becomes an
    indexed PNG of the 16 palette colours (a legacy file's colour 12 as the
    file sets it): the canvas as LOAD leaves it, (56,33)-(634,429), 579 x
    397 pixels, or with --screen the whole 640 x 480 screen.

    A PNG (any colour type and bit depth; 16-bit samples scaled to 8 bits,
    alpha composited over black, no gamma applied) becomes a four-frame
    picture file (kind 2): the image goes to the canvas's top-left corner
    (56,33) on a black canvas, so LOAD shows it unchanged. Each pixel
    becomes the standard colour nearest to it by squared Euclidean distance
    of the 8-bit red, green and blue levels (the palette's levels 0, 85,
    170, 255; brown is 170, 85, 0); a tie goes to the lower colour number.
    Dark grey (85, 85, 85) is colour 8, which the program shows in its
    slate menu-bar tint. The image may be at most 579 x 397; a larger one is refused unless
    --fit scales it down to fit, keeping its aspect (a box filter: each
    pixel the rounded mean of the pixels it covers).
    --frame N (1 to 4) writes a single-frame file (kind 1) instead: the
    image must fit frame N (1: 290 x 199, 2: 289 x 199, 3: 290 x 198,
    4: 289 x 198) and goes to that frame's top-left corner. LOAD always
    puts a single-frame file at (56,33).

    Status 0 on success; 2 for a bad command line; 1 when IN cannot be read
    or converted or OUT cannot be written. No partial output file is left.

EXIT STATUS
    0   the program ended by Esc, EXIT, a closed window or the end of the
        script
    1   a mouse error stopped the program
    2   a bad command line, an unreadable or bad script (the line is named),
        or no window could be opened
    N   the program's error end: N is the error number (5 Illegal function
        call, 7 Out of memory, 39 CASE ELSE expected, 53 File not found,
        62 Input past end of file, and the other file errors)

    A screenshot or state file that cannot be written is reported on
    standard error and leaves the exit status as it is.

SEE ALSO
    docs/scripting.md: the script format, with examples.
)";
}

int runCommandLine(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  CommandLine cl;
  try {
    cl = parseCommandLine(args);
  } catch (const CommandLineError& e) {
    err << "kolvex: " << e.what() << "\n"
        << "Try 'kolvex --help' for more information.\n";
    return kBadCommandLine;
  }
  if (cl.help) {
    out << usageText();
    return 0;
  }
  if (cl.version) {
    out << "kolvex " << KOLVEX_VERSION << "\n";
    return 0;
  }
  if (cl.convert) return runConvert(*cl.convert, cl.date, err);
  return cl.script ? runHeadless(cl, err) : runDesktop(cl, err);
}

int runMain(int argc, char** argv) {
  std::vector<std::string> args;
  for (int i = 1; i < argc; ++i) args.emplace_back(argv[i]);
  const int status = runCommandLine(args, std::cout, std::cerr);
  std::cout.flush();
  return status;
}

}  // namespace kolvex
