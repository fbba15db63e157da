#pragma once
#include <QString>
#include <stdexcept>

// Lenient entry of numbers typed by the operator ("$1,234.50", "(7-)").

// A text that is not a number after cleaning, e.g. a lone "-".
class EConvertError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// Keeps one sign (in front), one "." (where the first one was) and the digits;
// nothing left becomes "0".
void CleanNumberText(QString &text);
// CleanNumberText, then cut before the first ".".
void CleanIntegerText(QString &text);

// 0 for an empty text or one that does not convert (outside 32 bits included).
int TextToInt(const QString &text);
// 0.0 for an empty text; throws EConvertError when the cleaned text is not a
// number (a lone "-" or ".").
double TextToReal(const QString &text);

// Decimal text with "-" in front when negative.
QString IntToText(int n);
