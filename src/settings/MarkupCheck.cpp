#include "MarkupCheck.h"

#include "XmlException.h"

#include <QRegularExpression>
#include <QStringDecoder>

namespace tq::settings {

namespace {

// The document as an XML reader decodes it: in the encoding its byte order mark or first
// bytes show (UTF-8 when they show none), and after an XML declaration that names another
// encoding, the rest in that one. Throws XmlException for an encoding no reader here knows.
QString DecodedDocument(const QByteArray& bytes) {
    const QStringConverter::Encoding first =
        QStringConverter::encodingForData(bytes, u'<').value_or(QStringConverter::Utf8);
    const QString text = QStringDecoder(first)(bytes);
    if (first != QStringConverter::Utf8 || !text.startsWith(u"<?xml"))
        return text;
    const qsizetype declarationEnd = text.indexOf(u"?>");
    if (declarationEnd < 0)
        return text;
    static const QRegularExpression encoding(
        QStringLiteral("\\sencoding\\s*=\\s*(?:\"([^\"]*)\"|'([^']*)')"));
    const QString declaration = text.first(declarationEnd + 2);
    const QRegularExpressionMatch named = encoding.match(declaration);
    if (!named.hasMatch())
        return text;
    QStringDecoder rest(named.captured(named.lastCapturedIndex()).toLatin1().constData());
    if (!rest.isValid())
        throw XmlException(QStringLiteral("The document's encoding is not known."));
    const qsizetype bom = bytes.startsWith("\xEF\xBB\xBF") ? 3 : 0;
    const qsizetype restStart = bom + declaration.toUtf8().size();
    return declaration + rest(QByteArrayView(bytes).sliced(std::min(restStart, bytes.size())));
}

// The position just past the first closing outside quotes at or after from, -1 when there
// is none; attributes counts the "=" met outside quotes, and an opening "[" outside quotes
// (an internal subset) ends the walk at once with -2.
qsizetype PastTagEnd(QStringView text, qsizetype from, int& attributes, bool declaration) {
    QChar quote;
    for (qsizetype i = from; i < text.size(); ++i) {
        const QChar c = text[i];
        if (!quote.isNull()) {
            if (c == quote)
                quote = QChar();
        } else if (c == u'"' || c == u'\'') {
            quote = c;
        } else if (c == u'>') {
            return i + 1;
        } else if (c == u'=') {
            ++attributes;
        } else if (c == u'[' && declaration) {
            return -2;
        }
    }
    return -1;
}

// The position just past the markup that starts at from with a "<".
qsizetype PastMarkup(QStringView text, qsizetype from) {
    const QStringView at = text.sliced(from);
    const auto pastText = [&](QStringView end) {
        const qsizetype found = text.indexOf(end, from + 2);
        return found < 0 ? -1 : found + end.size();
    };
    if (at.startsWith(u"<!--"))
        return pastText(u"-->");
    if (at.startsWith(u"<![CDATA["))
        return pastText(u"]]>");
    if (at.startsWith(u"<?"))
        return pastText(u"?>");
    int attributes = 0;
    const bool declaration = at.startsWith(u"<!");
    const qsizetype end = PastTagEnd(text, from + 1, attributes, declaration);
    if (end == -2)
        throw XmlException(
            QStringLiteral("The document type has an internal subset, which is not accepted."));
    if (attributes > kMaxAttributes)
        throw XmlException(QStringLiteral("An element carries more attributes than accepted."));
    return end;
}

} // namespace

void CheckMarkup(const QByteArray& document) {
    const QString text = DecodedDocument(document);
    qsizetype i = text.indexOf(u'<');
    while (i >= 0) {
        const qsizetype end = PastMarkup(text, i);
        if (end < 0)
            return; // unterminated: not well-formed, and the parse says so
        i = text.indexOf(u'<', end);
    }
}

} // namespace tq::settings
