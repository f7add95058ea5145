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
// A Double with the mask "-#.0##############": a minus sign for a negative value, the
// integer digits ("0" for none), a point, then at least one and at most fifteen fractional
// digits, rounded at the fifteenth, without trailing zeros beyond the first.
QString FormatReal(double value);
// A date in ISO 8601 with milliseconds (and its offset unless it is local time).
QString DateText(const QDateTime& date);
// The inverse of DateText; an invalid date for text it cannot read.
QDateTime DateFromText(QStringView text);

} // namespace tq::settings
