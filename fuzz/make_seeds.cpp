// Writes the fuzz seeds that are too large to keep in the source tree
// (seeds.h lists them).
//
//   fuzz_make_seeds OUTPUT_FOLDER
#include <cstdio>
#include <filesystem>

#include "seeds.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: fuzz_make_seeds OUTPUT_FOLDER\n");
    return 2;
  }
  const std::string error = kolvex::fuzz::writeGeneratedSeeds(std::filesystem::absolute(argv[1]));
  if (!error.empty()) {
    std::fprintf(stderr, "fuzz_make_seeds: %s\n", error.c_str());
    return 1;
  }
  return 0;
}
