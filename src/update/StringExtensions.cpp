#include "StringExtensions.h"

#include <QByteArray>
#include <charconv>
#include <cmath>
#include <limits>

namespace tq::update {

namespace {

bool isDigit(QChar c) {
    return c >= u'0' && c <= u'9';
}

// The length of the longest decimal number at the start of text (from pos).
qsizetype numberEnd(const QString& text, qsizetype pos) {
    const qsizetype n = text.size();
    if (pos < n && (text[pos] == u'+' || text[pos] == u'-'))
        ++pos;
    qsizetype digits = 0;
    while (pos < n && isDigit(text[pos]))
        ++pos, ++digits;
    if (pos < n && text[pos] == u'.') {
        qsizetype after = pos + 1;
        qsizetype fraction = 0;
        while (after < n && isDigit(text[after]))
            ++after, ++fraction;
        if (digits + fraction > 0) {
            pos = after;
            digits += fraction;
        }
    }
    if (digits == 0)
        return -1;
    if (pos < n && (text[pos] == u'e' || text[pos] == u'E')) {
        qsizetype exp = pos + 1;
        if (exp < n && (text[exp] == u'+' || text[exp] == u'-'))
            ++exp;
        if (exp < n && isDigit(text[exp])) {
            while (exp < n && isDigit(text[exp]))
                ++exp;
            pos = exp;
        }
    }
    return pos;
}

} // namespace

std::int32_t ToInteger(const QString& text) {
    qsizetype start = 0;
    while (start < text.size() && text[start].isSpace())
        ++start;
    const qsizetype end = numberEnd(text, start);
    if (end < 0)
        return 0;
    // from_chars reads the C form whatever the user's locale, and says when a value overflows.
    QByteArray number = QStringView(text).mid(start, end - start).toLatin1();
    const bool negative = number.startsWith('-');
    if (number.startsWith('+'))
        number.remove(0, 1);
    double value = 0;
    const auto [ptr, ec] = std::from_chars(number.cbegin(), number.cend(), value);
    (void)ptr;
    if (ec == std::errc::result_out_of_range) {
        // Too small to hold is 0; too large is held at the range's end below.
        const bool tooSmall = number.contains("e-") || number.contains("E-");
        value = tooSmall ? 0.0 : (negative ? -HUGE_VAL : HUGE_VAL);
    }
    // Converting an out-of-range double to an integer is undefined in C++: hold it at the ends.
    constexpr auto lowest = std::numeric_limits<std::int32_t>::min();
    constexpr auto highest = std::numeric_limits<std::int32_t>::max();
    if (std::isnan(value))
        return 0;
    if (value <= double(lowest))
        return lowest;
    if (value >= double(highest))
        return highest;
    return static_cast<std::int32_t>(value);
}

} // namespace tq::update
