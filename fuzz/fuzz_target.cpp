// One libFuzzer target: KOLVEX_FUZZ_TARGET names the entry it feeds.
#include <cstdio>
#include <cstdlib>

#include "fuzz_entries.h"

// A return of 0 lets libFuzzer go on to the next input; abort makes it stop and keep this one.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // Looked up once, on the first input.
  static const kolvex::fuzz::Target* target = kolvex::fuzz::findTarget(KOLVEX_FUZZ_TARGET);
  if (!target) {
    std::fprintf(stderr, "no fuzz entry named %s\n", KOLVEX_FUZZ_TARGET);
    std::abort();
  }
  if (!target->entry({data, size})) {
    std::fprintf(stderr, "%s: the reader broke its promise on this input\n", target->name);
    std::abort();
  }
  return 0;
}
