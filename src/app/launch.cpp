#include "app/launch.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <memory>
#include <new>

#include "app/command_line.h"
#include "app/convert.h"
#include "app/headless_run.h"
#include "app/live_file.h"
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
#include "text/shown_text.h"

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

// The run has ended: write the outputs the command line asked for.
void writeOutputs(const std::uint8_t* pixels, const Rgb6* palette, const std::string& state,
                  const CommandLine& cl, std::ostream& err) {
  if (cl.shot) {
    std::string error;
    if (!writeIndexedPng(*cl.shot, pixels, kScreenWidth, kScreenHeight, palette, &error))
      err << "kolvex: cannot write the screenshot " << shownText(*cl.shot) << ": " << error << "\n";
  }
  if (cl.state) {
    if (const std::string why = replaceFile(*cl.state, state); !why.empty())
      err << "kolvex: cannot write the state " << shownText(*cl.state) << ": " << why << "\n";
  }
}

// The run ended with the picture not kept: it goes to the first unsaved
// folder that takes it.
void keepPicture(const ScreenImage& picture, std::ostream& err) {
  keepUnsaved(picture, unsavedFolders(), err);
}

// The live file of this run, when the picture is to be kept at all and
// there is a folder to keep it in.
std::unique_ptr<LiveFile> liveFile() {
  const std::optional<std::filesystem::path> folder = unsavedFolder();
  return folder ? std::make_unique<LiveFile>(*folder) : nullptr;
}

int runHeadless(const CommandLine& cl, std::ostream& err) {
  const std::string& file = *cl.script;
  // The script is read as the run goes, a line at a time, from a file as
  // from a pipe.
  std::ifstream in(file, std::ios::binary);
  if (!in) {
    err << "kolvex: cannot read the script " << shownText(file) << ": " << std::strerror(errno)
        << "\n";
    return kBadCommandLine;
  }
  catchEndSignals();
  // A run that keeps its picture at the end keeps it as it goes, too.
  const std::unique_ptr<LiveFile> live = cl.keepUnsaved ? liveFile() : nullptr;
  RunOutcome outcome;
  try {
    outcome = runScript(in, HeadlessOptions{cl.date, cl.clock, {}}, cl.open, live.get());
  } catch (const ScriptError& e) {
    err << "kolvex: " << shownText(file) << ":" << e.line << ": " << e.what() << "\n";
    return kBadCommandLine;
  } catch (const std::ios_base::failure&) {
    err << "kolvex: cannot read the script " << shownText(file) << "\n";
    return kBadCommandLine;
  } catch (const std::bad_alloc&) {
    err << "kolvex: out of memory running the script " << shownText(file) << "\n";
    return kBadCommandLine;
  }
  // A bad line the run reached ended it there: the outputs are made all the
  // same, and the status says the script was bad.
  if (outcome.scriptError)
    err << "kolvex: " << shownText(file) << ":" << outcome.scriptError->line << ": "
        << outcome.scriptError->what() << "\n";
  for (const std::string& e : outcome.shotErrors)
    err << "kolvex: cannot write the screenshot " << e << "\n";
  if (cl.keepUnsaved && outcome.unsavedPicture) keepPicture(*outcome.unsavedPicture, err);
  if (live) live->remove();  // the end has kept the picture, or it needs no keeping
  writeOutputs(outcome.screen.pixels.data(), outcome.screen.palette.data(), outcome.stateJson, cl,
               err);
  return outcome.scriptError ? kBadCommandLine : outcome.status;
}

// Starts the recording that will replace `name`, where resolveOutputTarget
// says (a link is followed to the file it names; a folder, a device or a file
// that may not be written is refused, as saves refuse it). "", or why it
// cannot be written.
[[maybe_unused]] std::string startRecording(AtomicFileStream& file, const std::string& name) {
  const OutputTarget target = resolveOutputTarget(name);
  if (target.refusal != OutputTarget::Refusal::None) return refusalText(target);
  const int e = file.open(target.path, target.mode);
  return e == 0 ? std::string() : errorText(e);
}

#ifdef KOLVEX_HAVE_DESKTOP
// What the window's run keeps when the display goes away under it.
std::function<void()> keepAtDisplayLoss;

void displayLost() {
  if (keepAtDisplayLoss) keepAtDisplayLoss();
}
#endif

int runDesktop(const CommandLine& cl, std::ostream& err) {
#ifdef KOLVEX_HAVE_DESKTOP
  DesktopOptions options;
  options.scale = cl.scale;
  options.fullscreen = cl.fullscreen;
  options.date = cl.date;
  options.clock = cl.clock;
  options.displayLost = displayLost;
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
      err << "kolvex: cannot write the recording " << shownText(*cl.record) << ": " << why << "\n";
      return kBadCommandLine;
    }
    recorder = std::make_unique<RecordingHost>(*host, recordFile);
    recorder->comment(recordingHeader(cl.open));
  }
  Machine machine(recorder ? static_cast<Host&>(*recorder) : *host);
  auto program = std::make_unique<Program>(machine);
  Session session(*program);
  // A window started on a picture (from a file manager, say, in the home
  // folder) takes the names typed at Save as and Load beside that picture,
  // and so does one a picture is dropped on; the title shows a folder that
  // is not the one the program started in. (Not the picture --recover
  // opens: that lives in the unsaved folder.)
  std::error_code ec;
  const std::filesystem::path started = std::filesystem::current_path(ec);
  if (!ec) session.setStartFolder(started.string());
  session.setFolderFromOpened(true);
  if (cl.open && !cl.recover) {
    const std::filesystem::path picture = std::filesystem::absolute(*cl.open, ec);
    if (!ec) machine.files.setBaseFolder(picture.lexically_normal().parent_path().string());
  }
  const std::unique_ptr<LiveFile> live = liveFile();
  if (live) live->watch(session);
  // The display gone: the run ends as an end does, but from inside the
  // display library, which ends the process once this returns. The picture
  // is the one the last pass boundary left.
  keepAtDisplayLoss = [&] {
    err << "kolvex: the connection to the display was lost\n";
    if (live) live->abandon();
    if (session.watch(0, nullptr).atRisk) keepPicture(session.picture(), err);
    err.flush();
  };
  const int status = runWithPngReader(*program, session, cl.open);
  keepAtDisplayLoss = nullptr;
  machine.files.abandonAll();  // a save cut short never replaces a file
  if (live) live->stop();
  if (!session.pictureKept()) keepPicture(session.picture(), err);
  if (live) live->remove();  // the end has kept the picture, or it needs no keeping
  if (recorder) {
    recorder->finish();
    const int e = recordFile.commit();
    if (recorder->failed())
      err << "kolvex: the recording " << shownText(*cl.record) << " could not be written whole\n";
    else if (e != 0)
      err << "kolvex: cannot write the recording " << shownText(*cl.record) << ": " << errorText(e)
          << "\n";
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

std::string recordingHeader(const std::optional<std::string>& picture) {
  return "kolvex " KOLVEX_VERSION " session: replay with kolvex --script FILE" +
         std::string(picture ? " " + shownText(*picture) : "");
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
  // Runs that ended without their end (killed, crashed) left their live files.
  if (const std::optional<std::filesystem::path> folder = unsavedFolder())
    keepLiveFilesOfEndedRuns(*folder, err);
  if (cl.recover) {
    const std::vector<std::filesystem::path> folders = unsavedFolders();
    const std::optional<std::filesystem::path> newest = newestUnsaved(folders);
    if (!newest) {
      err << "kolvex: --recover: no unsaved picture is kept in "
          << shownText(folders.front().string());
      for (std::size_t i = 1; i < folders.size(); ++i)
        err << " or " << shownText(folders[i].string());
      err << "\n";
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
