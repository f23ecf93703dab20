// Every input kept in tests/fuzz_regressions/<target>/ (a crash the fuzzers
// found), every seed in fuzz/seeds/<target>/ and every input of the
// minimised corpus in fuzz/corpus/<target>/, replayed through the same entry
// the fuzz target uses. Under the sanitizer build a fault shows as a report;
// everywhere the reader's promises are checked.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "fuzz_entries.h"
#include "support/test_support.h"

namespace fs = std::filesystem;

namespace {

const fs::path kSourceTests = fs::path(KOLVEX_TEST_DATA).parent_path();

std::vector<fs::path> inputsUnder(const fs::path& folder) {
  std::vector<fs::path> files;
  std::error_code ec;
  if (!fs::is_directory(folder, ec)) return files;
  for (const auto& entry : fs::directory_iterator(folder))
    if (entry.is_regular_file() && entry.path().filename().string()[0] != '.')
      files.push_back(entry.path());
  return files;
}

void replay(const fs::path& root) {
  for (const auto& target : kolvex::fuzz::targets()) {
    for (const fs::path& file : inputsUnder(root / target.name)) {
      const std::string bytes = kolvex::test::readFile(file);
      const auto* data = reinterpret_cast<const std::uint8_t*>(bytes.data());
      EXPECT_TRUE(target.entry({data, bytes.size()})) << target.name << ": " << file;
    }
  }
}

TEST(ReliabilityRegressions, EveryKeptCrashInputIsHandled) {
  replay(kSourceTests / "fuzz_regressions");
}

TEST(ReliabilityRegressions, EverySeedIsHandled) {
  replay(kSourceTests.parent_path() / "fuzz" / "seeds");
}

TEST(ReliabilityRegressions, EveryCorpusInputIsHandled) {
  replay(kSourceTests.parent_path() / "fuzz" / "corpus");
}

// Each target's folder name is its entry's: a kept input in a folder that no
// entry reads would never be replayed.
TEST(ReliabilityRegressions, EveryFolderBelongsToATarget) {
  for (const fs::path& root :
       {kSourceTests / "fuzz_regressions", kSourceTests.parent_path() / "fuzz" / "seeds",
        kSourceTests.parent_path() / "fuzz" / "corpus"}) {
    std::error_code ec;
    if (!fs::is_directory(root, ec)) continue;
    for (const auto& entry : fs::directory_iterator(root)) {
      if (!entry.is_directory()) continue;
      EXPECT_NE(kolvex::fuzz::findTarget(entry.path().filename().string()), nullptr)
          << entry.path();
    }
  }
}

}  // namespace
