#include "Conversions.h"

#include <QLocale>
#include <cmath>
#include <limits>

namespace tq::settings {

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
    if (!std::isfinite(value))
        return QString::number(value);
    QString s = QString::number(std::fabs(value), 'f', 15);
    qsizetype last = s.size() - 1;
    while (s[last] == u'0' && s[last - 1] != u'.')
        --last;
    s.truncate(last + 1);
    // A value that rounds to zero shows no sign.
    if (value < 0 && s != QLatin1String("0.0"))
        s.prepend(u'-');
    return s;
}

QString DateText(const QDateTime& date) {
    return date.toString(Qt::ISODateWithMs);
}

QDateTime DateFromText(QStringView text) {
    return QDateTime::fromString(text.toString(), Qt::ISODateWithMs);
}

} // namespace tq::settings
