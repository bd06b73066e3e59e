// Reading the jump coefficient that the user types.
#pragma once

const double kMinCoefficient = 0.01;
const double kMaxCoefficient = 5.0;
const double kStartCoefficient = 2.5;

// Reads a number the way wcstod does in the C locale: leading white space is
// skipped, the longest prefix that forms a decimal number is read, the rest is
// ignored, and 0.0 results when there is none. The decimal separator is always
// a full stop, whatever the user's regional settings.
double ReadCoefficient(const wchar_t* pszText);

// TRUE for 0.01 <= dValue <= 5; FALSE for anything else, NaN included.
bool IsCoefficientInRange(double dValue);
