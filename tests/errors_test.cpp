/*
 * Pins down how roundHalfEven treats halves of both signs and a value out of range, what
 * raiseError throws, and the texts errorMessage gives.
 */
#include <gtest/gtest.h>

#include "machine/errors.h"
#include "machine/numbers.h"

namespace kolvex {
namespace {

TEST(Numbers, RoundsHalvesToEven) {
  // 1e30 is far past 32 bits and has to stop at 2147483647 instead of wrapping.
  struct Case {
    double in;
    long out;
  } cases[] = {{0.5, 0},   {1.5, 2},    {2.5, 2},    {3.5, 4}, {-0.5, 0},  {-1.5, -2},
               {-2.5, -2}, {2.4999, 2}, {2.5001, 3}, {7.2, 7}, {-7.6, -8}, {1e30, 2147483647}};
  for (auto c : cases) EXPECT_EQ(roundHalfEven(c.in), c.out) << c.in;
}

TEST(Errors, CarryNumberMessageAndPlace) {
  try {
    raiseError(kCaseElseExpected, "dispatchCommand");
    FAIL();
  } catch (const ProgramError& e) {
    EXPECT_EQ(e.number, 39);
    EXPECT_STREQ(e.what(), "CASE ELSE expected");
    EXPECT_EQ(e.where, "dispatchCommand");
  }
  EXPECT_EQ(errorMessage(5), "Illegal function call");
  EXPECT_EQ(errorMessage(62), "Input past end of file");
}

}  // namespace
}  // namespace kolvex
