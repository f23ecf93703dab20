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
#include "app/run_with_png.h"
#include "app/state_json.h"
#include "app/unsaved.h"
#include "core/session.h"
#include "hosts/common/end_signals.h"
#include "hosts/headless/headless_host.h"
#include "hosts/headless/recording_host.h"
#include "machine/machine.h"
#include "os/atomic_file.h"
#include "os/output_target.h"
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

// The run ended with the picture not kept: it goes to the unsaved folder.
void keepPicture(const ScreenImage& picture, std::ostream& err) {
  const std::optional<std::filesystem::path> folder = unsavedFolder();
  if (!folder) {
    err << "kolvex: the picture was not saved, and cannot be kept: neither XDG_STATE_HOME nor "
           "HOME is set\n";
    return;
  }
  keepUnsaved(picture, *folder, err);
}

int runHeadless(const CommandLine& cl, std::ostream& err) {
  const std::string& file = *cl.script;
  // The script is read as the run goes. One that cannot be read twice (a
  // pipe) is read into memory first.
  std::ifstream in(file, std::ios::binary);
  if (!in) {
    err << "kolvex: cannot read the script " << file << ": " << std::strerror(errno) << "\n";
    return kBadCommandLine;
  }
  std::istringstream whole;
  const bool seekable = in.tellg() != std::streampos(-1);
  if (!seekable) {
    std::ostringstream buffer;
    buffer << in.rdbuf();
    if (in.bad()) {
      err << "kolvex: cannot read the script " << file << "\n";
      return kBadCommandLine;
    }
    whole.str(buffer.str());
  }
  catchEndSignals();
  RunOutcome outcome;
  try {
    outcome = runScript(seekable ? static_cast<std::istream&>(in) : whole,
                        HeadlessOptions{cl.date, cl.clock, {}}, cl.open);
  } catch (const ScriptError& e) {
    err << "kolvex: " << file << ":" << e.line << ": " << e.what() << "\n";
    return kBadCommandLine;
  } catch (const std::ios_base::failure&) {
    err << "kolvex: cannot read the script " << file << "\n";
    return kBadCommandLine;
  }
  for (const std::string& e : outcome.shotErrors)
    err << "kolvex: cannot write the screenshot " << e << "\n";
  if (cl.keepUnsaved && outcome.unsavedPicture) keepPicture(*outcome.unsavedPicture, err);
  writeOutputs(outcome.screen.pixels.data(), outcome.screen.palette.data(), outcome.stateJson, cl,
               err);
  return outcome.status;
}

// Starts the recording that will replace `name`, where resolveOutputTarget
// says (a link is followed to the file it names; a folder, a device or a file
// that may not be written is refused, as saves refuse it). "", or why it
// cannot be written.
[[maybe_unused]] std::string startRecording(AtomicFileStream& file, const std::string& name) {
  const OutputTarget target = resolveOutputTarget(name);
  switch (target.refusal) {
    case OutputTarget::Refusal::Folder:
      return errorText(EISDIR);
    case OutputTarget::Refusal::NotPlain:
      return "not a plain file";
    case OutputTarget::Refusal::NotWritable:
      return errorText(target.error);
    case OutputTarget::Refusal::None:
      break;
  }
  const int e = file.open(target.path, target.mode);
  return e == 0 ? std::string() : errorText(e);
}

int runDesktop(const CommandLine& cl, std::ostream& err) {
#ifdef KOLVEX_HAVE_DESKTOP
  DesktopOptions options;
  options.scale = cl.scale;
  options.fullscreen = cl.fullscreen;
  options.date = cl.date;
  options.clock = cl.clock;
  std::unique_ptr<Host> host;
  catchEndSignals();
  try {
    host = makeDesktopHost(options);
  } catch (const std::exception& e) {
    err << "kolvex: cannot open the window: " << e.what() << "\n"
        << "kolvex: use --script FILE to run without a display\n";
    return kBadCommandLine;
  }
  // --record: the session's input goes to the script file's temporary as it
  // comes; the file takes its place when the run ends.
  AtomicFileStream recordFile;
  std::unique_ptr<RecordingHost> recorder;
  if (cl.record) {
    if (const std::string why = startRecording(recordFile, *cl.record); !why.empty()) {
      err << "kolvex: cannot write the recording " << *cl.record << ": " << why << "\n";
      return kBadCommandLine;
    }
    recorder = std::make_unique<RecordingHost>(*host, recordFile);
    recorder->comment("kolvex " KOLVEX_VERSION " session: replay with kolvex --script FILE" +
                      std::string(cl.open ? " " + *cl.open : ""));
  }
  Machine machine(recorder ? static_cast<Host&>(*recorder) : *host);
  auto program = std::make_unique<Program>(machine);
  Session session(*program);
  const int status = runWithPngReader(*program, session, cl.open);
  machine.files.abandonAll();  // a save cut short never replaces a file
  if (!session.pictureKept()) keepPicture(session.picture(), err);
  if (recorder) {
    recorder->finish();
    const int e = recordFile.commit();
    if (recorder->failed())
      err << "kolvex: the recording " << *cl.record << " could not be written whole\n";
    else if (e != 0)
      err << "kolvex: cannot write the recording " << *cl.record << ": " << errorText(e) << "\n";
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

int parseThumbnailSize(const std::string& text) {
  int value = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || end != text.data() + text.size() || value < 1 || value > kMaxPngSide)
    throw CommandLineError("--thumbnail needs a size in pixels from 1 to " +
                           std::to_string(kMaxPngSide) + ", not '" + text + "'");
  return value;
}

// `convert IN OUT [--screen] [--thumbnail SIZE] [--frame N] [--fit] [--date MM-DD-YYYY]`.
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
    } else if (name == "--thumbnail") {
      request.thumbnail = parseThumbnailSize(value());
    } else if (name == "--fit") {
      noValue();
      request.fit = true;
    } else if (name == "--frame") {
      request.frame = parseFrame(value());
    } else if (name == "--date") {
      cl.date = parseDate(value());
    } else {
      throw CommandLineError("convert: unknown option '" + name +
                             "' (--screen, --thumbnail SIZE, --frame N, --fit, --date)");
    }
  }
  if (files.size() != 2) throw CommandLineError("convert needs an input and an output file");
  if (files[0].empty() || files[1].empty())
    throw CommandLineError("convert needs non-empty file names");
  if ((request.screen || request.thumbnail) && (request.frame || request.fit))
    throw CommandLineError(
        "convert: --screen and --thumbnail are for a picture to PNG, --frame and --fit for a PNG "
        "to a picture");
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
    } else if (name == "--recover") {
      noValue();
      cl.recover = true;
    } else if (name == "--keep-unsaved") {
      noValue();
      cl.keepUnsaved = true;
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
  if (cl.recover && cl.open)
    throw CommandLineError("--recover opens the newest unsaved picture; give no picture with it");
  if (cl.script && cl.record)
    throw CommandLineError("--record is for the window; --script already replays a script");
  return cl;
}

std::string usageText() {
  // docs/usage.txt, made into string literals at build time (devtools/usage_text.cpp).
  return
#include "usage_text.inc"
      ;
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
  if (cl.recover) {
    const std::optional<std::filesystem::path> folder = unsavedFolder();
    const std::optional<std::filesystem::path> newest =
        folder ? newestUnsaved(*folder) : std::nullopt;
    if (!newest) {
      err << "kolvex: --recover: no unsaved picture is kept"
          << (folder ? " in " + folder->string()
                     : std::string(" (neither XDG_STATE_HOME nor HOME is set)"))
          << "\n";
      return 1;
    }
    cl.open = newest->string();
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
