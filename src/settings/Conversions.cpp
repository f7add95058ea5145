/*
 * Converts between text and numbers or dates for the settings. Val reads the leading number of any
 * text, RealFromText adds the words inf and nan to it, and FormatReal writes the shortest text
 * that reads back to the same Double. DateText writes ISO 8601 with milliseconds, with a signed,
 * widened year outside 1 to 9999, and DateFromText reads the ISO form or that widened one.
 */
#include "Conversions.h"

#include <QLocale>
#include <QRegularExpression>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <string>
#include <string_view>

namespace tq::settings {

// Reads only the numeric prefix after leading white space: optional sign, digits with an optional
// point, then an exponent only when it has digits. Examples: "  12.5e3xyz" gives 12500, "7e" gives
// 7, "-.5" gives -0.5, and "abc" or "." give 0.
double Val(QStringView text) {
    qsizetype i = 0;
    const qsizetype n = text.size();
    while (i < n && text[i].isSpace())
        ++i;
    const qsizetype start = i;
    auto digits = [&] {
        const qsizetype from = i;
        while (i < n && text[i] >= u'0' && text[i] <= u'9')
            ++i;
        return i - from;
    };
    if (i < n && (text[i] == u'+' || text[i] == u'-'))
        ++i;
    qsizetype mantissa = digits();
    if (i < n && text[i] == u'.') {
        ++i;
        mantissa += digits();
    }
    if (mantissa == 0)
        return 0;
    qsizetype end = i;
    if (i < n && (text[i] == u'e' || text[i] == u'E')) {
        ++i;
        if (i < n && (text[i] == u'+' || text[i] == u'-'))
            ++i;
        if (digits() > 0)
            end = i;
    }
    // Out of range, the C locale gives an infinity or zero (and reports failure), which is
    // what the number means.
    return QLocale::c().toDouble(text.mid(start, end - start));
}

// Saturates at the qint32 limits and truncates toward zero inside them: 2.9 gives 2, -2.9 gives
// -2, 1e10 gives 2147483647, NaN gives 0.
qint32 ToInt32(double value) {
    if (std::isnan(value))
        return 0;
    if (value >= static_cast<double>(std::numeric_limits<qint32>::max()))
        return std::numeric_limits<qint32>::max();
    if (value <= static_cast<double>(std::numeric_limits<qint32>::min()))
        return std::numeric_limits<qint32>::min();
    return static_cast<qint32>(value);
}

QString FormatReal(double value) {
    if (std::isnan(value))
        return QStringLiteral("nan");
    if (std::isinf(value))
        return value < 0 ? QStringLiteral("-inf") : QStringLiteral("inf");
    // The fewest significant digits that read back to the same Double, as "d.ddde±x", then
    // laid out in positional notation with those digits and zeros only: fixed notation of
    // a large whole number would spell out its exact binary value instead.
    char buffer[64];
    const auto [end, error] =
        std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific);
    Q_ASSERT(error == std::errc());
    const std::string_view text(buffer, end - buffer);
    const size_t e = text.find('e');
    const bool negative = text.front() == '-';
    std::string digits;
    for (const char c : text.substr(negative ? 1 : 0, e - (negative ? 1 : 0)))
        if (c != '.')
            digits += c;
    int exponent = 0;
    // from_chars takes no leading '+', so that character is stepped over; a '-' stays for it to
    // read.
    std::from_chars(text.data() + e + (text[e + 1] == '+' ? 2 : 1), text.data() + text.size(),
                    exponent);
    // The point stands after `point` digits; before the first one when it is 0 or less.
    const int point = exponent + 1;
    std::string positional;
    if (point <= 0) {
        positional = "0." + std::string(size_t(-point), '0') + digits;
    } else if (size_t(point) >= digits.size()) {
        // A whole number always ends in .0.
        positional = digits + std::string(size_t(point) - digits.size(), '0') + ".0";
    } else {
        positional = digits.substr(0, size_t(point)) + '.' + digits.substr(size_t(point));
    }
    return QString::fromLatin1(negative ? "-" + positional : positional);
}

// The sign is looked at only for the infinity words; "-nan" gives NaN, and any other text goes to
// Val with its sign.
double RealFromText(QStringView text) {
    QStringView word = text.trimmed();
    bool negative = false;
    if (!word.isEmpty() && (word[0] == u'-' || word[0] == u'+')) {
        negative = word[0] == u'-';
        word = word.mid(1);
    }
    if (word.compare(QLatin1String("inf"), Qt::CaseInsensitive) == 0 ||
        word.compare(QLatin1String("infinity"), Qt::CaseInsensitive) == 0)
        return negative ? -std::numeric_limits<double>::infinity()
                        : std::numeric_limits<double>::infinity();
    if (word.compare(QLatin1String("nan"), Qt::CaseInsensitive) == 0)
        return std::numeric_limits<double>::quiet_NaN();
    return Val(text);
}

namespace {

// The offset part of a date's text: none for local time, "Z" for UTC, else "+hh:mm".
QString OffsetText(const QDateTime& date) {
    // Example: an offset of -19800 seconds is 330 minutes and gives -05:30.
    switch (date.timeSpec()) {
    case Qt::LocalTime:
        return {};
    case Qt::UTC:
        return QStringLiteral("Z");
    default: {
        const int offset = date.offsetFromUtc();
        const int minutes = std::abs(offset) / 60;
        return QStringLiteral("%1%2:%3")
            .arg(offset < 0 ? QLatin1String("-") : QLatin1String("+"))
            .arg(minutes / 60, 2, 10, QLatin1Char('0'))
            .arg(minutes % 60, 2, 10, QLatin1Char('0'));
    }
    }
}

} // namespace

// Example: year 12345 gives +12345-01-02T03:04:05.006 and then the offset text, and year -44 gives
// a year part of -0044.
QString DateText(const QDateTime& date) {
    const int year = date.date().year();
    if (!date.isValid() || (year >= 1 && year <= 9999))
        return date.toString(Qt::ISODateWithMs);
    return QStringLiteral("%1%2-%3-%4T%5%6")
        .arg(year < 0 ? QLatin1String("-") : QLatin1String("+"))
        .arg(std::abs(year), 4, 10, QLatin1Char('0'))
        .arg(date.date().month(), 2, 10, QLatin1Char('0'))
        .arg(date.date().day(), 2, 10, QLatin1Char('0'))
        .arg(date.time().toString(QStringLiteral("HH:mm:ss.zzz")), OffsetText(date));
}

QDateTime DateFromText(QStringView text) {
    const QString whole = text.toString();
    const QDateTime iso = QDateTime::fromString(whole, Qt::ISODateWithMs);
    if (iso.isValid())
        return iso;
    // A year with a sign and any number of digits, as DateText writes it outside 1 to 9999.
    static const QRegularExpression longYear(QStringLiteral(
        R"(^([+-]\d{4,9})-(\d\d)-(\d\d)T(\d\d):(\d\d):(\d\d)(?:\.(\d{1,3}))?(Z|[+-]\d\d:\d\d)?$)"));
    const QRegularExpressionMatch m = longYear.match(whole);
    if (!m.hasMatch())
        return {};
    const QDate day(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt());
    const QTime time(m.captured(4).toInt(), m.captured(5).toInt(), m.captured(6).toInt(),
                     m.captured(7).leftJustified(3, u'0').toInt());
    if (!day.isValid() || !time.isValid())
        return {};
    const QString zone = m.captured(8);
    if (zone.isEmpty())
        return QDateTime(day, time, Qt::LocalTime);
    if (zone == u"Z")
        return QDateTime(day, time, Qt::UTC);
    // Example: +05:30 gives (5*60+30)*60 = 19800 seconds east of UTC.
    const int seconds = (zone.mid(1, 2).toInt() * 60 + zone.mid(4, 2).toInt()) * 60;
    return QDateTime(day, time, Qt::OffsetFromUTC, zone[0] == u'-' ? -seconds : seconds);
}

} // namespace tq::settings
