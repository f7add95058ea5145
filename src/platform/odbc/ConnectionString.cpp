/*
 * Writes and reads ODBC connection strings. BuildConnectionString joins trimmed keys and their
 * values with ";", and ConnectionValue braces a value wherever that is needed.
 * ParseConnectionString walks a string from left to right and undoes that bracing.
 * ConnectionStringValue looks one key up through the parser. Bracing is what lets a value holding
 * ";" or "}" come back from the parser unchanged.
 */
#include "ConnectionString.h"

namespace tq::odbc {

QString ConnectionValue(const QString& value) {
    // Braces are needed for a separator, for either brace, or for a blank at either end. For
    // example, "a;b" becomes "{a;b}", while "ab" is written as it is.
    const bool needsBraces =
        value.contains(QLatin1Char(';')) || value.contains(QLatin1Char('{')) ||
        value.contains(QLatin1Char('}')) ||
        (!value.isEmpty() && (value.front().isSpace() || value.back().isSpace()));
    if (!needsBraces)
        return value;
    QString v = value;
    // Doubling makes a lone "}" the only closing brace: "x}y" is written as "{x}}y}".
    v.replace(QLatin1Char('}'), QLatin1String("}}"));
    return QLatin1Char('{') + v + QLatin1Char('}');
}

QString BuildConnectionString(const ConnectionAttributes& attributes) {
    QStringList parts;
    // Keys are trimmed, and a key that is blank after trimming drops its pair.
    for (const auto& [key, value] : attributes)
        if (!key.trimmed().isEmpty())
            parts << key.trimmed() + QLatin1Char('=') + ConnectionValue(value);
    return parts.join(QLatin1Char(';'));
}

ConnectionAttributes ParseConnectionString(const QString& s) {
    ConnectionAttributes out;
    qsizetype i = 0;
    const qsizetype n = s.size();
    while (i < n) {
        const qsizetype eq = s.indexOf(QLatin1Char('='), i);
        const qsizetype semi = s.indexOf(QLatin1Char(';'), i);
        // A part with no "=" before the next ";" is skipped: "junk;K=v" yields only K. With no ";"
        // left, the rest of the string is dropped.
        if (eq < 0 || (semi >= 0 && semi < eq)) { // a part without "=": skip it
            if (semi < 0)
                break;
            i = semi + 1;
            continue;
        }
        const QString key = s.mid(i, eq - i).trimmed();
        i = eq + 1;
        QString value;
        // In a braced value, "}}" stands for one "}" and a single "}" closes it. In
        // "K={a}}b}x;L=1", K gets "a}b", "x" is discarded and L follows.
        if (i < n && s.at(i) == QLatin1Char('{')) {
            ++i;
            while (i < n) {
                if (s.at(i) == QLatin1Char('}')) {
                    if (i + 1 < n && s.at(i + 1) == QLatin1Char('}')) {
                        value += QLatin1Char('}');
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                value += s.at(i++);
            }
            const qsizetype next = s.indexOf(QLatin1Char(';'), i);
            i = next < 0 ? n : next + 1;
        } else {
            const qsizetype next = s.indexOf(QLatin1Char(';'), i);
            // An unbraced value runs to the next ";" and is not trimmed.
            value = s.mid(i, (next < 0 ? n : next) - i);
            i = next < 0 ? n : next + 1;
        }
        // Duplicate keys are all kept, in their order.
        if (!key.isEmpty())
            out.append({key, value});
    }
    return out;
}

QString ConnectionStringValue(const QString& connectString, const QString& key) {
    for (const auto& [k, v] : ParseConnectionString(connectString))
        if (k.compare(key, Qt::CaseInsensitive) == 0)
            return v.isNull() ? QString(QLatin1String("")) : v;
    return {};
}

} // namespace tq::odbc
