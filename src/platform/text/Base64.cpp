/*
 * Encodes bytes as Base64 cut into CR LF separated lines, and decodes Base64 after dropping every
 * blank, tab and line end.
 */
#include "Base64.h"

namespace tq::text {

QByteArray EncodeBase64(QByteArrayView bytes, int lineLength) {
    const QByteArray flat = bytes.toByteArray().toBase64();
    if (lineLength <= 0 || flat.size() <= lineLength)
        return flat;
    QByteArray out;
    // Reserves the text plus two bytes per line length of text; e.g. 100 characters at 76 per line
    // reserve 102, the one break included.
    out.reserve(flat.size() + (flat.size() / lineLength) * 2);
    for (qsizetype i = 0; i < flat.size(); i += lineLength) {
        if (i)
            out += "\r\n";
        out.append(flat.constData() + i, qMin<qsizetype>(lineLength, flat.size() - i));
    }
    return out;
}

QByteArray DecodeBase64(QByteArrayView text) {
    QByteArray clean;
    clean.reserve(text.size());
    for (const char c : text)
        if (c != '\r' && c != '\n' && c != '\t' && c != ' ')
            clean += c;
    return QByteArray::fromBase64(clean);
}

} // namespace tq::text
