// The web page's entry: kolvex_run() runs the program once, from start-up to
// its end, and returns its exit status. The page calls it asynchronously
// (the run hands control back to the browser at its input reads).
#include <emscripten.h>
#include <sys/stat.h>
#include <unistd.h>

#include <memory>

#include "core/start_up.h"
#include "hosts/web/web_host.h"
#include "machine/machine.h"
#include "program/program.h"

namespace {

// The in-memory folder the program's files go to: names typed in Save as
// and Load are taken from here, and the page offers what appears here as
// downloads and puts chosen files here.
constexpr const char* kFilesFolder = "/pictures";

}  // namespace

EM_JS(void, kolvex_web_started, (const char* folder),
      { Module.kolvexHost.started(UTF8ToString(folder)); });

extern "C" EMSCRIPTEN_KEEPALIVE int kolvex_run() {
  // The in-memory files start with the mask 0777, which would leave every
  // file the program writes unreadable (the page could not offer it, Load
  // could not open it); take the usual one.
  ::umask(022);
  ::mkdir(kFilesFolder, 0777);
  if (::chdir(kFilesFolder) != 0) return 1;
  kolvex_web_started(kFilesFolder);
  auto host = std::make_unique<kolvex::WebHost>();
  auto machine = std::make_unique<kolvex::Machine>(*host);
  auto program = std::make_unique<kolvex::Program>(*machine);
  int status = kolvex::runProgram(*program);
  // The last screen (an error's message, say) stays on the page.
  machine->present();
  host->showNow();
  return status;
}
