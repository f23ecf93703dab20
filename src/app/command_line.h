// The command line of the kolvex program: what its arguments ask for.
#pragma once

#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/image_colours.h"
#include "machine/host.h"

namespace kolvex {

// The palette files --palette writes: a GIMP palette (.gpl), a JASC palette
// (.pal), a 16 x 1 PNG (.png).
enum class PaletteFormat { Gimp, Jasc, Png };

// `kolvex convert IN OUT [--screen] [--thumbnail SIZE] [--frame N] [--fit | --cover]
// [--dither WAY]`, or `kolvex convert --palette OUT [IN]`.
struct ConvertRequest {
  std::string in, out;           // with --palette, `in` may be empty: no picture file
  bool screen = false;           // --screen: the whole screen, not only the canvas
  std::optional<int> thumbnail;  // --thumbnail SIZE: an RGB PNG fitting SIZE x SIZE
  std::optional<int> frame;      // --frame N (1 to 4): a single-frame file
  bool fit = false;              // --fit: scale a larger PNG down
  bool cover = false;            // --cover: scale and crop the PNG to fill the canvas or frame
  std::optional<Dither> dither;  // --dither none|floyd-steinberg|ordered
  // --palette OUT: the shown colours written to `out`, in the format its
  // extension names.
  std::optional<PaletteFormat> palette;
};

// What the arguments ask for.
struct CommandLine {
  bool help = false;     // --help: print the usage text
  bool version = false;  // --version
  int scale = 0;         // --scale N (desktop); 0: the largest that fits
  bool fullscreen = false;
  std::optional<std::string> script;  // --script FILE: run headless
  std::optional<std::string> shot;    // --shot PNG: the screen when the run ends
  std::optional<std::string> state;   // --state JSON: the state record when the run ends
  std::optional<Date> date;           // --date MM-DD-YYYY
  std::optional<double> clock;        // --clock SECONDS after midnight
  std::optional<std::string> open;    // FILE: loaded as Load would, right after start-up
  std::optional<std::string> record;  // --record FILE (desktop): the session's input as a script
  bool recover = false;               // --recover: open the newest kept unsaved picture
  bool keepUnsaved = false;           // --keep-unsaved: a headless run keeps an unsaved picture too
  std::optional<ConvertRequest> convert;  // convert IN OUT ...: no window
};

// A command line that cannot be run: the message says why.
struct CommandLineError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// Parses the arguments after the program name. Throws CommandLineError.
// --help or --version stops the parsing: the rest is not looked at.
CommandLine parseCommandLine(const std::vector<std::string>& args);

// The text --help prints.
std::string usageText();

}  // namespace kolvex
