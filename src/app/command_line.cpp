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

#include "app/headless_run.h"
#include "core/program.h"
#include "core/start_up.h"
#include "core/state_json.h"
#include "platform/headless/headless_machine.h"
#include "platform/platform.h"
#include "platform/png_image.h"

#ifdef KOLVEX_HAVE_DESKTOP
#include "platform/sdl/sdl_machine.h"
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

bool leapYear(int y) {
  return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
}

Date parseDate(const std::string& text) {
  const auto bad = [&]() {
    return CommandLineError("--date needs a date as MM-DD-YYYY, not '" + text + "'");
  };
  if (text.size() != 10 || text[2] != '-' || text[5] != '-') throw bad();
  for (std::size_t i : {0u, 1u, 3u, 4u, 6u, 7u, 8u, 9u})
    if (text[i] < '0' || text[i] > '9') throw bad();
  const auto digits = [&](std::size_t from, std::size_t count) {
    int v = 0;
    for (std::size_t i = from; i < from + count; ++i) v = v * 10 + (text[i] - '0');
    return v;
  };
  Date d{digits(6, 4), digits(0, 2), digits(3, 2)};
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (d.year < 1 || d.month < 1 || d.month > 12 || d.day < 1) throw bad();
  int days = kDays[d.month - 1] + (d.month == 2 && leapYear(d.year) ? 1 : 0);
  if (d.day > days) throw bad();
  return d;
}

// Writes a whole text file under a temporary name beside it and renames it,
// so that a failed write leaves no partial file.
bool writeTextFile(const std::string& path, const std::string& text, std::string& error) {
  const std::string temp = path + ".partial";
  {
    std::ofstream out(temp, std::ios::binary | std::ios::trunc);
    if (!out) {
      error = std::strerror(errno);
      return false;
    }
    out << text;
    out.flush();
    if (!out) {
      error = std::strerror(errno);
      out.close();
      std::remove(temp.c_str());
      return false;
    }
  }
  if (std::rename(temp.c_str(), path.c_str()) != 0) {
    error = std::strerror(errno);
    std::remove(temp.c_str());
    return false;
  }
  return true;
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
    std::string error;
    if (!writeTextFile(*cl.state, state, error))
      err << "kolvex: cannot write the state " << *cl.state << ": " << error << "\n";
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
    outcome = runScript(text, HeadlessOptions{cl.date, cl.clock});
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
  std::unique_ptr<Machine> machine;
  try {
    machine = makeDesktopMachine(options);
  } catch (const std::exception& e) {
    err << "kolvex: cannot open the window: " << e.what() << "\n"
        << "kolvex: use --script FILE to run without a display\n";
    return kBadCommandLine;
  }
  Platform platform(*machine);
  auto program = std::make_unique<Program>(platform);
  const int status = runProgram(*program);
  platform.files.abandonAll();  // a save cut short never replaces a file
  writeOutputs(platform.screen.pixels(), platform.screen.palette(), stateJson(*program), cl, err);
  return status;
#else
  (void)cl;
  err << "kolvex: this build has no desktop window; use --script FILE\n";
  return kBadCommandLine;
#endif
}

}  // namespace

CommandLine parseCommandLine(const std::vector<std::string>& args) {
  CommandLine cl;
  for (std::size_t i = 0; i < args.size(); ++i) {
    std::string name = args[i];
    std::optional<std::string> inlineValue;
    if (name.starts_with("--")) {
      if (std::size_t eq = name.find('='); eq != std::string::npos) {
        inlineValue = name.substr(eq + 1);
        name.resize(eq);
      }
    }
    const auto value = [&]() -> std::string {
      if (inlineValue) return *inlineValue;
      if (i + 1 >= args.size()) throw CommandLineError(name + " needs a value");
      return args[++i];
    };
    const auto noValue = [&]() {
      if (inlineValue) throw CommandLineError(name + " takes no value");
    };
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
    } else if (name.starts_with("-")) {
      throw CommandLineError("unknown option '" + name + "'");
    } else {
      throw CommandLineError("unexpected argument '" + name + "'");
    }
    if (cl.script && cl.script->empty()) throw CommandLineError("--script needs a file name");
    if (cl.shot && cl.shot->empty()) throw CommandLineError("--shot needs a file name");
    if (cl.state && cl.state->empty()) throw CommandLineError("--state needs a file name");
  }
  if (cl.script && (cl.scale != 0 || cl.fullscreen))
    throw CommandLineError(
        "--scale and --fullscreen are for the window; --script runs without one");
  return cl;
}

std::string usageText() {
  return R"(NAME
    kolvex - a mouse-driven 16-colour paint program

SYNOPSIS
    kolvex [--scale N] [--fullscreen]                desktop window
    kolvex --script FILE [--shot PNG] [--state JSON]  headless, input from FILE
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

OPTIONS
    --scale N
        Show each screen pixel as N x N window pixels (1 to 64). Without it
        the window takes the largest whole factor that fits the desktop.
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
    --help
        Print this text and exit.
    --version
        Print the version and exit.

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
