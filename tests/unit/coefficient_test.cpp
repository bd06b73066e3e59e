// What the coefficient box accepts, read as the C library's wcstod reads in
// the C locale, and the range that is put in force.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "../../ui/coefficient.h"

namespace {

struct ReadCase {
    const char* name;
    std::wstring text;
    double value;  // NaN: no particular value, only out of range
    bool accepted;
};

void PrintTo(const ReadCase& c, std::ostream* os) { *os << c.name; }

const double kAny = NAN;

const ReadCase kCases[] = {
    { "Empty", L"", 0.0, false },
    { "Letters", L"abc", 0.0, false },
    { "Lowest", L"0.01", 0.01, true },
    { "Highest", L"5", 5.0, true },
    { "JustBelowHighest", L"4.999", 4.999, true },
    { "BelowLowest", L"0.0099", 0.0099, false },
    { "AboveHighest", L"5.001", 5.001, false },
    { "LeadingBlank", L" 3", 3.0, true },
    { "LeadingTabsAndNewlines", L"\t\r\n2", 2.0, true },
    { "TrailingLetters", L"2.5abc", 2.5, true },
    { "Exponent", L"1e0", 1.0, true },
    { "NegativeExponent", L"250e-2", 2.5, true },
    { "ExponentBelowOne", L"2e-1", 0.2, true },
    { "ExponentPastTheRange", L"1.5e1", 15.0, false },
    { "ExponentWithoutDigitsIsIgnored", L"2e", 2.0, true },
    { "ExponentSignWithoutDigitsIsIgnored", L"2e+x", 2.0, true },
    { "LeadingPoint", L".5", 0.5, true },
    { "TrailingPoint", L"3.", 3.0, true },
    { "PlusSign", L"+1.5", 1.5, true },
    { "Negative", L"-1", -1.0, false },
    { "NegativeZero", L"-0", 0.0, false },
    { "Zero", L"0", 0.0, false },
    { "LonePoint", L".", 0.0, false },
    { "LoneSign", L"-", 0.0, false },
    { "Infinity", L"inf", kAny, false },
    { "NotANumber", L"nan", kAny, false },
    { "HugeExponent", L"1e999", kAny, false },
    { "CommaEndsTheNumber", L"2,5", 2.0, true },
    { "IdeographicFullStopEndsTheNumber", L"2\x3002" L"5", 2.0, true },
    { "FullWidthFullStopEndsTheNumber", L"2\xFF0E" L"5", 2.0, true },
    { "FullWidthDigits", L"\xFF13", 0.0, false },
    { "FullWidthDigitAfterAsciiDigit", L"1\xFF15", 1.0, true },
    { "ArabicIndicDigits", L"\x0663", 0.0, false },
    { "IdeographicSpaceIsNoBlank", L"\x3000" L"3", 0.0, false },
    { "LongRunOfLeadingZeros", std::wstring(20000, L'0') + L"3", 3.0, true },
    { "LongRunOfLeadingBlanks", std::wstring(19999, L' ') + L"4", 4.0, true },
    { "LongFraction", L"1." + std::wstring(19990, L'0') + L"1", 1.0, true },
    { "LongTinyNumber", L"0." + std::wstring(19990, L'0') + L"1", 0.0, false },
};

class ReadCoefficientCases : public testing::TestWithParam<ReadCase> {};

}  // namespace

TEST_P(ReadCoefficientCases, ReadsAndChecksTheRange)
{
    const ReadCase& c = GetParam();
    double value = ReadCoefficient(c.text.c_str());
    if (!std::isnan(c.value)) {
        EXPECT_DOUBLE_EQ(value, c.value);
    }
    EXPECT_EQ(IsCoefficientInRange(value), c.accepted) << value;
}

INSTANTIATE_TEST_SUITE_P(Each, ReadCoefficientCases, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<ReadCase>& info) { return info.param.name; });
