#pragma once
// The text forms of typed values in the settings documents, and their inverses. Each
// writer form reads back through its reader form to the same value.
#include <QDateTime>
#include <QString>
#include <QStringView>

namespace tq::settings {

// The number at the start of text, after any white space: an optional sign, digits, an
// optional fraction and exponent. 0 when the text does not begin with a number.
double Val(QStringView text);
// A Double as a 32-bit integer: the fraction cut toward zero, out-of-range values clamped,
// NaN as 0.
qint32 ToInt32(double value);
// A Double in positional notation, never with an exponent, with the fewest digits that read
// back to the same Double: a minus sign for a negative value, the digits, and a point with
// at least one fractional digit ("3.0", "100000.0", "0.00000000000000000001"). Infinities
// and NaN are written "inf", "-inf" and "nan".
QString FormatReal(double value);
// The inverse of FormatReal: "inf", "infinity" and "nan" in any case and with an optional
// sign give the infinities and NaN; every other text is read by Val, so the older form with
// fifteen fractional digits reads as before.
double RealFromText(QStringView text);
// A date in ISO 8601 with milliseconds (and its offset unless it is local time). A year
// outside 1 to 9999, which ISO 8601 cannot hold in four digits, is written with its sign
// and as many digits as it needs ("+12345-01-02T03:04:05.006Z", "-0044-03-15T...").
QString DateText(const QDateTime& date);
// The inverse of DateText; an invalid date for text it cannot read.
QDateTime DateFromText(QStringView text);

} // namespace tq::settings
