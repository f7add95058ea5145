// The writing half of XMLDictionary.
#include "BuildSettings.h"
#include "Conversions.h"
#include "XMLDictionary.h"
#include "XmlException.h"
#include "platform/text/Base64.h"

#include <QSaveFile>
#include <QTextStream>

namespace tq::settings {

namespace {

const QString kEndOfLine = QStringLiteral("\n");
const QString kDeclaration = QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>");

// Appends bytes to element as Base64 lines of 45 characters, each a text node on its own
// line at the element's depth.
void AppendBase64Lines(QDomElement element, const QByteArray& bytes, qint32 depth) {
    QDomDocument doc = element.ownerDocument();
    const QByteArray text = tq::text::EncodeBase64(bytes, 45);
    if (text.isEmpty())
        return;
    for (const QByteArray& piece : text.split('\n')) {
        const QByteArray line = piece.endsWith('\r') ? piece.chopped(1) : piece;
        QDomText node = element.appendChild(doc.createTextNode(QString::fromLatin1(line))).toText();
        IndentNode(node, depth, false);
    }
}

QDomElement TextElement(QDomDocument& doc, const QString& name, const QString& text) {
    CheckXmlText(text, name);
    QDomElement element = doc.createElement(name);
    element.appendChild(doc.createTextNode(text));
    return element;
}

// The element for one value; container tells whether it takes a closing line of its own.
QDomElement ValueElement(const Variant& v, QDomDocument& doc, VisitedContainers& visited,
                         qint32 depth, bool plist, bool& container) {
    container = false;
    const QString empty = plist ? QStringLiteral("false") : QStringLiteral("null");
    switch (v.kind()) {
    case Variant::Kind::Integer:
        return TextElement(doc, QStringLiteral("integer"), QString::number(v.IntegerValue()));
    case Variant::Kind::Double:
        return TextElement(doc, QStringLiteral("real"), FormatReal(v.DoubleValue()));
    case Variant::Kind::Date:
        return TextElement(doc, QStringLiteral("date"), DateText(v.DateValue()));
    case Variant::Kind::String:
        return TextElement(doc, QStringLiteral("string"), v.StringValue());
    case Variant::Kind::Dictionary: {
        container = true;
        QDomElement element = doc.createElement(QStringLiteral("dict"));
        ParseStorage(v, element, visited, depth + 1, plist);
        return element;
    }
    case Variant::Kind::MemoryBlock: {
        container = true;
        QDomElement element = doc.createElement(QStringLiteral("data"));
        AppendBase64Lines(element, *v.AsMemoryBlock(), depth);
        return element;
    }
    case Variant::Kind::Collection: {
        container = true;
        QDomElement element = doc.createElement(QStringLiteral("array"));
        ParseStorage(v, element, visited, depth + 1, plist);
        return element;
    }
    case Variant::Kind::FolderItem: {
        if (plist)
            break;
        container = true;
        QDomElement element = doc.createElement(QStringLiteral("file"));
        AppendBase64Lines(element, v.AsFolderItem()->path.toUtf8(), depth);
        return element;
    }
    case Variant::Kind::Boolean:
        return doc.createElement(v.BooleanValue() ? QStringLiteral("true")
                                                  : QStringLiteral("false"));
    case Variant::Kind::Color:
        if (plist)
            break;
        return TextElement(doc, QStringLiteral("color"),
                           u'#' + QString::number(v.ColorValue().value, 16).toUpper());
    case Variant::Kind::Nil:
    case Variant::Kind::Object:
        break;
    }
    return doc.createElement(empty);
}

} // namespace

bool SaveXML(const Dictionary& dictionary, const FolderItem& file, bool plist) {
    if (file.path.isEmpty())
        return false;
    // A new file renamed over the old one: a failure half-way leaves the old file whole.
    QSaveFile out(file.path);
    if (!out.open(QIODevice::WriteOnly))
        return false;
    QDomDocument document;
    try {
        document = ExportXML(dictionary, plist);
    } catch (const XmlException&) {
        out.cancelWriting(); // a document that could not be read back is not written
        return false;
    }
    // The text goes to the file as it is made, as ExportXMLString makes it: deep nesting
    // makes it many times the tree's size, since every line carries its indentation.
    QTextStream text(&out);
    text.setEncoding(QStringConverter::Utf8);
    text << kDeclaration << kEndOfLine << DocumentTypeLine(plist);
    document.save(text, -1);
    text.flush();
    return text.status() == QTextStream::Ok && out.commit();
}

void CheckXmlText(const QString& text, QStringView what) {
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        const bool pair = QChar::isHighSurrogate(c) && i + 1 < text.size() &&
                          QChar::isLowSurrogate(text[i + 1].unicode());
        if (pair) {
            ++i;
            continue;
        }
        if (QChar::isSurrogate(c) || c == 0xFFFE || c == 0xFFFF ||
            (c < 0x20 && c != u'\t' && c != u'\n' && c != u'\r'))
            throw XmlException(
                QStringLiteral("A %1 holds a character that XML cannot hold.").arg(what));
    }
}

QString DocumentTypeLine(bool plist) {
    if (plist)
        return QStringLiteral(
            "<!DOCTYPE plist PUBLIC \"-//Apple Computer//DTD PLIST 1.0//EN\" \"" TQ_DTD_BASE
            "/DTDs/PropertyList-1.0.dtd\">");
    return QStringLiteral(
        "<!DOCTYPE xmldict PUBLIC \"-//Quillmark//DTD XMLDICT 1.1//EN\" \"" TQ_DTD_BASE
        "/DTDs/XMLDictionary-1.1.dtd\">");
}

QString ExportXMLString(const Dictionary& dictionary, bool plist) {
    // The declaration is written here rather than kept in the tree, because QDom ends a
    // processing instruction with a line end of its own. The body starts with the line end
    // placed before its root, which ends the document type line. The tree is gone before
    // the whole text is put together, so that the two never take memory at once.
    const QString body = ExportXML(dictionary, plist).toString(-1);
    return kDeclaration + kEndOfLine + DocumentTypeLine(plist) + body;
}

QDomDocument ExportXML(const Dictionary& dictionary, bool plist) {
    QDomDocument doc;
    if (!plist) {
        QDomElement root =
            doc.appendChild(doc.createElement(QStringLiteral("xmldict"))).toElement();
        root.setAttribute(QStringLiteral("version"), QStringLiteral("1.1"));
        ParseStorage(dictionary, root, false);
        IndentNode(root, 0, true);
    } else {
        QDomElement root = doc.appendChild(doc.createElement(QStringLiteral("plist"))).toElement();
        root.setAttribute(QStringLiteral("version"), QStringLiteral("1.0"));
        QDomElement dict = root.appendChild(doc.createElement(QStringLiteral("dict"))).toElement();
        ParseStorage(dictionary, dict, true);
        IndentNode(root, 0, true);
        IndentNode(dict, 0, true);
    }
    doc.appendChild(doc.createTextNode(kEndOfLine));
    return doc;
}

void ParseStorage(const Variant& value, QDomElement node, bool plist) {
    VisitedContainers visited;
    ParseStorage(value, node, visited, 1, plist);
}

void ParseStorage(const Variant& value, QDomElement node, VisitedContainers& visited, qint32 depth,
                  bool plist) {
    // Only containers are entered, and each holds an identity.
    const void* identity = value.Identity();
    if (visited.contains(identity))
        return;
    visited.insert(identity);

    QDomDocument doc = node.ownerDocument();
    // Counted once: the dictionary must not change while it is written.
    const qint32 n = StorageCount(value);
    // The entries' elements stand at depth + 1 below the root, one more inside the
    // property list's "dict".
    if (n > 0 && depth + (plist ? 2 : 1) > kMaxNesting)
        throw XmlException(QStringLiteral("The dictionary is nested too deeply to be read back."));
    for (qint32 i = 0; i < n; ++i) {
        const Variant key = StorageKey(value, i);
        if (!key.IsNil()) {
            QDomElement keyElement =
                node.appendChild(TextElement(doc, QStringLiteral("key"), key.StringValue()))
                    .toElement();
            IndentNode(keyElement, depth, false);
        }
        bool container = false;
        QDomElement element = node.appendChild(ValueElement(StorageValue(value, i), doc, visited,
                                                            depth, plist, container))
                                  .toElement();
        IndentNode(element, depth, container);
    }
}

void IndentNode(QDomNode node, qint32 depth, bool container) {
    // One text per depth, shared by every node that holds it rather than one allocation per
    // node: the tree of a large dictionary is mostly such nodes.
    thread_local QList<QString> indentations;
    while (indentations.size() <= depth)
        indentations.append(kEndOfLine + QString(indentations.size(), u'\t'));
    const QString& s = indentations[depth];
    QDomDocument doc = node.ownerDocument();
    node.parentNode().insertBefore(doc.createTextNode(s), node);
    if (container)
        node.appendChild(doc.createTextNode(s));
}

qint32 StorageCount(const Variant& value) {
    if (const Dictionary* d = value.AsDictionary())
        return d->Count();
    if (const Collection* c = value.AsCollection())
        return c->Count();
    return 0;
}

Variant StorageKey(const Variant& value, qint32 index) {
    if (const Dictionary* d = value.AsDictionary())
        return d->Key(index);
    return {};
}

Variant StorageValue(const Variant& value, qint32 index) {
    if (const Dictionary* d = value.AsDictionary())
        return d->Value(d->Key(index));
    if (const Collection* c = value.AsCollection())
        return c->Item(index + 1);
    return {};
}

} // namespace tq::settings
