// The file facility's fast readers and number writer against their plain
// twins on random files: the same items, errors and read positions, the same
// bytes written. The seed is printed; KOLVEX_PROPERTY_SEED=<seed> replays it.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "fuzz_entries.h"

namespace kolvex {
namespace {

using fuzz::ItemRead;
using fuzz::NumberWrite;

// KOLVEX_PROPERTY_SEED when set (to replay a failure), else a fresh seed.
std::uint64_t propertySeed() {
  const char* given = std::getenv("KOLVEX_PROPERTY_SEED");
  return given ? std::strtoull(given, nullptr, 10) : std::random_device{}();
}

class FilePropertyTest : public ::testing::Test {
 protected:
  void SetUp() override {
    seed = propertySeed();
    std::cout << "  (KOLVEX_PROPERTY_SEED=" << seed << ")\n";
    rng.seed(seed);
  }

  std::size_t below(std::size_t n) {
    return std::uniform_int_distribution<std::size_t>(0, n - 1)(rng);
  }
  bool chance(int percent) { return below(100) < static_cast<std::size_t>(percent); }
  template <typename T>
  const T& pick(const std::vector<T>& from) {
    return from[below(from.size())];
  }

  std::string digits(std::size_t n) {
    std::string d;
    for (std::size_t i = 0; i < n; ++i) d += static_cast<char>('0' + below(10));
    return d;
  }

  // A number as a file may hold it: signs, leading zeros, every length up to
  // twelve digits, fractions, exponents, the 32-bit limits and just past them.
  std::string number() {
    static const std::vector<std::string> limits = {
        "2147483647",    "2147483648", "-2147483648", "-2147483649", "2147483647.5",
        "-2147483648.5", "4294967296", "0",           "-0",          "9999999999",
        "1e40",          "3.4e38",     "3.5e38",      "1e-50",       ".5",
        "1.5",           "2.5",        "-.5",         "+7",          "-"};
    if (chance(20)) return pick(limits);
    std::string n = chance(30) ? "-" : chance(5) ? "+" : "";
    if (chance(10)) n += "000";
    n += digits(1 + below(12));
    if (chance(10)) n += "." + digits(below(4));
    if (chance(8))
      n += std::string(chance(50) ? "E" : "e") + (chance(40) ? "-" : "") + digits(1 + below(2));
    if (chance(5)) n += "x";
    return n;
  }

  // A text item: quoted (commas and line ends inside, sometimes never
  // closed, sometimes followed by more), or unquoted with blanks and tabs.
  std::string text() {
    static const std::vector<std::string> words = {"NEW", "a b", "x\ty", "",
                                                   " ",   "q,r", "\r\n", "12"};
    if (chance(50)) {
      std::string t = "\"" + pick(words) + pick(words);
      if (!chance(10)) t += "\"";
      if (chance(10)) t += "tail";
      return t;
    }
    std::string t = pick(words);
    return t.find_first_of(",\r\n\"") == std::string::npos ? t + (chance(20) ? "  " : "") : "w";
  }

  // Items between separators, blanks and line ends (CR, LF, CR LF or none at
  // the end), `items` of them; now and then a stretch of bytes from the
  // readers' alphabet instead.
  std::string file(std::size_t items) {
    static const std::vector<std::string> separators = {
        ",", ",", "\r\n", "\r\n", "\r", "\n", " ", "  ,", ", ", ",,", "\r\n\r\n", "\n\r", " \r\n"};
    std::string f;
    for (std::size_t i = 0; i < items; ++i) {
      if (chance(15)) f += std::string(1 + below(3), ' ');
      if (chance(5)) {
        static const std::string alphabet = " ,\r\n\"-+.eE0123456789\tx";
        for (std::size_t k = below(8); k > 0; --k) f += alphabet[below(alphabet.size())];
      } else {
        f += chance(60) ? number() : text();
      }
      if (i + 1 < items || chance(60)) f += pick(separators);
    }
    if (chance(20)) f += std::string(below(3), ' ') + pick(separators) + std::string(below(3), ' ');
    return f;
  }

  std::vector<ItemRead> schedule() {
    std::vector<ItemRead> reads;
    for (std::size_t n = 1 + below(6); n > 0; --n)
      reads.push_back({"TINS"[below(4)], 1 + below(chance(20) ? 40 : 7)});
    return reads;
  }

  // Fast and plain read `f` alike by `reads`.
  void expectSameReads(const std::string& f, const std::vector<ItemRead>& reads) {
    const std::string fast = fuzz::itemTranscript(f, reads, false);
    const std::string plain = fuzz::itemTranscript(f, reads, true);
    ASSERT_EQ(fast, plain) << "seed " << seed << ", file " << ::testing::PrintToString(f);
  }

  std::uint64_t seed = 0;
  std::mt19937_64 rng;
};

TEST_F(FilePropertyTest, ItemReadersMatchTheirPlainTwinsAtEveryCut) {
  for (int round = 0; round < 150; ++round) {
    const std::string f = file(1 + below(8));
    const std::vector<ItemRead> reads = schedule();
    // Every cut of the file, down to nothing: the item split at each byte,
    // the last item without its line end, a CR without its LF.
    for (std::size_t length = 0; length <= f.size(); ++length)
      expectSameReads(f.substr(0, length), reads);
  }
}

TEST_F(FilePropertyTest, ItemReadersMatchTheirPlainTwinsOnLongerFiles) {
  for (int round = 0; round < 40; ++round) expectSameReads(file(20 + below(200)), schedule());
}

TEST_F(FilePropertyTest, NumberWriterMatchesItsPlainTwin) {
  auto numbers = [&](std::size_t n) {
    static const std::vector<std::int32_t> edges = {0, 0,  0,   -1,        1,
                                                    9, 10, -10, INT32_MIN, INT32_MAX};
    std::vector<std::int32_t> v(n);
    const bool blank = chance(50);  // mostly zeros, as a picture's blank parts
    for (auto& x : v)
      x = blank && chance(90) ? 0 : chance(50) ? pick(edges) : static_cast<std::int32_t>(rng());
    return v;
  };
  for (int round = 0; round < 60; ++round) {
    std::vector<NumberWrite> writes;
    for (std::size_t n = below(5); n > 0; --n) {
      const std::size_t perRecord = chance(50) ? 10 : below(13);
      writes.push_back({numbers(below(4) == 0 ? below(3) : below(60)), perRecord});
    }
    ASSERT_EQ(fuzz::writtenNumbers(writes, false), fuzz::writtenNumbers(writes, true))
        << "seed " << seed << ", round " << round;
  }
  // Around the output's first room (256 KB) and where it grows: a frame's
  // 15,000 numbers at a time, so a call both fits and straddles the edge.
  std::vector<NumberWrite> writes;
  for (int frame = 0; frame < 12; ++frame) writes.push_back({numbers(15000), 10});
  writes.push_back({numbers(7 + below(10)), 10});
  EXPECT_EQ(fuzz::writtenNumbers(writes, false), fuzz::writtenNumbers(writes, true))
      << "seed " << seed;
}

}  // namespace
}  // namespace kolvex
