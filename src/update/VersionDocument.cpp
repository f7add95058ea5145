#include "VersionDocument.h"

#include "StringExtensions.h"
#include "settings/MarkupCheck.h"
#include "settings/XMLDictionary.h"
#include "settings/XmlException.h"

#include <QDomDocument>
#include <QXmlStreamReader>

namespace tq::update {

namespace {

// Whether text may be parsed into a tree: its markup passes the settings store's check, and
// no element lies deeper than the settings reader accepts. Building a tree of a deeply
// nested document blocks for minutes, and what the markup check refuses costs memory or time
// far beyond the document's size; both scans are linear. Text that is not well-formed
// passes: the parse refuses it.
bool isSafeToParse(const QByteArray& text) {
    try {
        tq::settings::CheckMarkup(text);
    } catch (const tq::settings::XmlException&) {
        return false;
    }
    QXmlStreamReader reader(text);
    int depth = 0;
    while (!reader.atEnd()) {
        const QXmlStreamReader::TokenType token = reader.readNext();
        if (token == QXmlStreamReader::StartElement && ++depth > tq::settings::kMaxNesting)
            return false;
        if (token == QXmlStreamReader::EndElement)
            --depth;
    }
    return true;
}

// The version document's root: its first child node. The XML declaration is not a node of
// the document, though QDom keeps it as one; a comment or processing instruction before
// the root element is, and then no position is found.
QDomNode rootOf(const QDomDocument& doc) {
    QDomNode first = doc.firstChild();
    if (first.isProcessingInstruction() && first.nodeName() == u"xml")
        first = first.nextSibling();
    return first;
}

// The text of the root's child at position: the value of that child's first child node.
std::optional<QString> textAt(const QDomNode& root, int position) {
    const QDomNodeList children = root.childNodes();
    if (position >= children.count())
        return std::nullopt;
    const QDomNode first = children.at(position).firstChild();
    if (first.isNull())
        return std::nullopt;
    return first.nodeValue();
}

} // namespace

std::optional<VersionDocument> ReadVersionDocument(const QByteArray& text) {
    if (!isSafeToParse(text))
        return std::nullopt;
    QDomDocument doc;
    if (!doc.setContent(text))
        return std::nullopt;
    const QDomNode root = rootOf(doc);
    if (root.isNull())
        return std::nullopt;
    VersionDocument read;
    for (int position = 0; position < 4; ++position) {
        const std::optional<QString> number = textAt(root, position);
        if (!number)
            return std::nullopt;
        read.numbers[position] = ToInteger(*number);
    }
    const std::optional<QString> downloadURL = textAt(root, 4);
    const std::optional<QString> releaseNotes = textAt(root, 6);
    if (!downloadURL || !releaseNotes)
        return std::nullopt;
    read.downloadURL = *downloadURL;
    read.releaseNotes = *releaseNotes;
    return read;
}

} // namespace tq::update
