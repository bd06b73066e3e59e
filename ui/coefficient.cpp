#include "coefficient.h"

#include <stdlib.h>

#include <memory>

namespace {

bool IsAsciiDigit(wchar_t ch)
{
    return ch >= L'0' && ch <= L'9';
}

bool IsCSpace(wchar_t ch)
{
    return ch == L' ' || (ch >= L'\t' && ch <= L'\r');
}

const wchar_t* SkipDigits(const wchar_t* p)
{
    while (IsAsciiDigit(*p))
        ++p;
    return p;
}

}  // namespace

double ReadCoefficient(const wchar_t* pszText)
{
    const wchar_t* p = pszText;
    while (IsCSpace(*p))
        ++p;

    // Only ASCII digits form a number, so the value is the same whatever the
    // run-time library makes of other scripts' digits.
    const wchar_t* pNumber = p;
    if (*p == L'+' || *p == L'-')
        ++p;
    const wchar_t* pIntegerEnd = SkipDigits(p);
    bool bHasDigits = pIntegerEnd != p;
    p = pIntegerEnd;
    if (*p == L'.') {
        const wchar_t* pFractionEnd = SkipDigits(p + 1);
        bHasDigits = bHasDigits || pFractionEnd != p + 1;
        p = pFractionEnd;
    }
    if (!bHasDigits)
        return 0.0;
    if (*p == L'e' || *p == L'E') {
        const wchar_t* pExponent = p + 1;
        if (*pExponent == L'+' || *pExponent == L'-')
            ++pExponent;
        if (IsAsciiDigit(*pExponent))
            p = SkipDigits(pExponent);
    }

    // The number is copied whole, however long, so that no digit of it is lost.
    size_t nLength = static_cast<size_t>(p - pNumber);
    std::unique_ptr<char[]> number(new char[nLength + 1]);
    for (size_t i = 0; i < nLength; ++i)
        number[i] = static_cast<char>(pNumber[i]);
    number[nLength] = '\0';
    // The program never changes the C library's locale, so strtod reads a full stop.
    return strtod(number.get(), nullptr);
}

bool IsCoefficientInRange(double dValue)
{
    return dValue >= kMinCoefficient && dValue <= kMaxCoefficient;
}
