// How far chance moves the p99 of one set of presses over another's: the
// range says which way the program's few worst presses lie and how sure that is.
#include <gtest/gtest.h>

#include <vector>

#include "../../bench/figures.h"

namespace {

std::vector<double> Spread(double from, double step, int count)
{
    std::vector<double> v;
    for (int i = 0; i < count; ++i)
        v.push_back(from + step * i);
    return v;
}

std::vector<double> With(std::vector<double> v, double value, int count)
{
    v.insert(v.end(), count, value);
    return v;
}

struct RangeCase {
    const char* name;
    std::vector<double> program, reference;
    double lowAtLeast, highAtMost;
    bool holdsZero;  // chance alone could give no difference at all
};

void PrintTo(const RangeCase& c, std::ostream* os) { *os << c.name; }

class P99OverReference : public testing::TestWithParam<RangeCase> {};

TEST_P(P99OverReference, LiesWhereThePressesPutIt)
{
    const RangeCase& c = GetParam();
    Range range = P99OverReferenceRange(c.program, c.reference);
    EXPECT_LE(range.low, range.high);
    EXPECT_GE(range.low, c.lowAtLeast);
    EXPECT_LE(range.high, c.highAtMost);
    EXPECT_EQ(range.low <= 0 && range.high >= 0, c.holdsZero) << range.low << " to " << range.high;
}

INSTANTIATE_TEST_SUITE_P(
    Presses, P99OverReference,
    testing::Values(
        // Every press alike on each side: no resampling moves either p99.
        RangeCase{ "ProgramOneMillisecondWorse", std::vector<double>(400, 2.0), std::vector<double>(400, 1.0), 1.0,
                   1.0, false },
        RangeCase{ "ProgramOneMillisecondBetter", std::vector<double>(400, 1.0), std::vector<double>(400, 2.0), -1.0,
                   -1.0, false },
        // The same presses on both sides: the range spans no difference.
        RangeCase{ "TheSamePresses", With(Spread(0, 0.01, 392), 5.0, 8), With(Spread(0, 0.01, 392), 5.0, 8), -5.0,
                   5.0, true },
        // Four worst presses in a hundred far out: whatever the resampling,
        // the program's p99 is among them.
        RangeCase{ "ProgramsWorstFarOut", With(Spread(0, 0.01, 384), 20.0, 16), With(Spread(0, 0.01, 384), 5.0, 16),
                   15.0, 15.0, false },
        RangeCase{ "NoPresses", {}, {}, 0, 0, true }),
    [](const testing::TestParamInfo<RangeCase>& info) { return std::string(info.param.name); });

}  // namespace
