// The reading half of XMLDictionary.
#include "Conversions.h"
#include "XMLDictionary.h"
#include "XmlException.h"
#include "platform/text/Base64.h"

#include <QDir>
#include <QFile>
#include <QTextStream>
#include <QXmlStreamReader>
#include <optional>

namespace tq::settings {

namespace {

bool isAsciiHexDigit(QChar c) {
    return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F');
}

// Element names are compared as every text comparison of the settings store compares:
// ignoring letter case, so "KEY", "True" and "PLIST" are read as their lower-case names.
bool IsNamed(const QDomNode& node, QStringView name) {
    return node.nodeName().compare(name, Qt::CaseInsensitive) == 0;
}

// Color from the hexadecimal digits after the "#": the leading run of up to eight hex
// digits; 0 when there is none.
Color ColorFromHex(QStringView digits) {
    qsizetype n = 0;
    while (n < digits.size() && n < 8 && isAsciiHexDigit(digits[n]))
        ++n;
    return Color{digits.left(n).toUInt(nullptr, 16)};
}

// The value of one element, or nothing when its name is not a value element.
std::optional<Variant> ReadValue(const QDomElement& element, const Variant& key,
                                 const Variant& container) {
    const auto is = [&](QStringView name) { return IsNamed(element, name); };
    if (is(u"null"))
        return Variant();
    if (is(u"integer"))
        return Variant(ToInt32(Val(NodeContents(element))));
    if (is(u"real"))
        return Variant(RealFromText(NodeContents(element)));
    if (is(u"date")) {
        const QDateTime date = DateFromText(NodeContents(element));
        return date.isValid() ? Variant(date) : Variant();
    }
    if (is(u"string"))
        return Variant(NodeContents(element));
    if (is(u"dict")) {
        // A dictionary already under the key is filled in, not replaced.
        const Variant existing = StorageByKey(container, key);
        const Dictionary dict = existing.AsDictionary() ? *existing.AsDictionary() : Dictionary();
        ParseXML(element, dict);
        return Variant(dict);
    }
    if (is(u"array")) {
        const Collection list;
        ParseXML(element, list);
        return Variant(list);
    }
    if (is(u"data"))
        return Variant(tq::text::DecodeBase64(NodeContents(element).toLatin1()));
    if (is(u"file")) {
        const QString path =
            QString::fromUtf8(tq::text::DecodeBase64(NodeContents(element).toLatin1()));
        if (path.isEmpty() || !QDir::isAbsolutePath(path))
            return Variant();
        return Variant(FolderItem{path});
    }
    if (is(u"true"))
        return Variant(true);
    if (is(u"false"))
        return Variant(false);
    if (is(u"color"))
        return Variant(ColorFromHex(QStringView(NodeContents(element)).mid(1)));
    return std::nullopt;
}

} // namespace

bool LoadXML(Dictionary& dictionary, const FolderItem& file) {
    if (file.path.isEmpty())
        return false;
    QFile in(file.path);
    if (!in.open(QIODevice::ReadOnly))
        return false;
    const QByteArray text = in.readAll();
    in.close();
    return LoadXML(dictionary, text);
}

bool LoadXML(Dictionary& dictionary, const QByteArray& text) {
    try {
        return LoadXML(dictionary, ParseDocument(text));
    } catch (const XmlException&) {
        return false;
    }
}

bool LoadXML(Dictionary& dictionary, const QDomDocument& document) {
    try {
        const QDomElement root = document.documentElement();
        if (root.isNull())
            return false;
        const double version = Val(root.attribute(QStringLiteral("version")));
        if (IsNamed(root, u"plist")) {
            QDomNode first = root.firstChild();
            while (!first.isNull() && !first.isElement())
                first = first.nextSibling();
            if (first.isNull() || !IsNamed(first, u"dict"))
                return false;
            if (version > Val(u"1.0"))
                return false;
            ParseXML(first, dictionary);
            return true;
        }
        // Any other root is read as xmldict.
        if (version > Val(u"1.1"))
            return false;
        ParseXML(root, dictionary);
        return true;
    } catch (const XmlException&) {
        return false;
    }
}

QDomDocument ParseDocument(const QByteArray& text) {
    // Built from the stream reader rather than QDomDocument::setContent, which drops text
    // nodes of white space only (a string of blanks would read back empty). The stream
    // reader resolves no external entity and fetches no document type.
    QXmlStreamReader reader(text);
    reader.setNamespaceProcessing(false);
    QDomDocument doc;
    QDomNode current; // the open element; null at the document's own level
    int depth = 0;
    auto append = [&](const QDomNode& node) {
        return current.isNull() ? doc.appendChild(node) : current.appendChild(node);
    };
    auto appendText = [&](const QString& value) {
        QDomText last = current.lastChild().toText();
        if (!last.isNull() && last.nodeType() == QDomNode::TextNode)
            last.appendData(value);
        else
            current.appendChild(doc.createTextNode(value));
    };
    while (!reader.atEnd()) {
        switch (reader.readNext()) {
        case QXmlStreamReader::StartElement: {
            if (++depth > kMaxNesting)
                throw XmlException(QStringLiteral("The document is nested too deeply."));
            QDomElement element = doc.createElement(reader.qualifiedName().toString());
            for (const QXmlStreamAttribute& a : reader.attributes())
                element.setAttribute(a.qualifiedName().toString(), a.value().toString());
            current = append(element);
            break;
        }
        case QXmlStreamReader::EndElement:
            --depth;
            current = current.parentNode();
            if (current.isDocument())
                current = QDomNode();
            break;
        case QXmlStreamReader::Characters:
            if (current.isNull()) // white space around the root
                break;
            if (reader.isCDATA())
                current.appendChild(doc.createCDATASection(reader.text().toString()));
            else
                appendText(reader.text().toString());
            break;
        case QXmlStreamReader::Comment:
            append(doc.createComment(reader.text().toString()));
            break;
        case QXmlStreamReader::ProcessingInstruction:
            append( // also before or after the root, where it belongs to the document
                doc.createProcessingInstruction(reader.processingInstructionTarget().toString(),
                                                reader.processingInstructionData().toString()));
            break;
        case QXmlStreamReader::EntityReference:
            // An entity the reader did not expand (declared outside the document): kept as
            // a reference, never fetched.
            append(doc.createEntityReference(reader.name().toString()));
            break;
        default:
            break;
        }
    }
    if (reader.hasError())
        throw XmlException(QStringLiteral("%1 (line %2, column %3)")
                               .arg(reader.errorString())
                               .arg(reader.lineNumber())
                               .arg(reader.columnNumber()));
    return doc;
}

void ParseXML(const QDomNode& node, const Variant& container) {
    std::optional<QString> pendingKey;
    for (QDomNode child = node.firstChild(); !child.isNull(); child = child.nextSibling()) {
        if (!child.isElement())
            continue;
        const QDomElement element = child.toElement();
        if (!pendingKey && IsNamed(element, u"key")) {
            pendingKey = NodeContents(element);
            continue;
        }
        // Any other element uses up the pending key, a second "key" included.
        const Variant key = pendingKey ? Variant(*pendingKey) : Variant();
        pendingKey.reset();
        if (const std::optional<Variant> value = ReadValue(element, key, container))
            StoreValue(key, *value, container);
    }
}

QString NodeContents(const QDomNode& node) {
    QString result;
    const QDomNodeList children = node.childNodes();
    for (int i = 0; i < children.count(); ++i) {
        const QDomNode child = children.at(i);
        if (child.nodeType() == QDomNode::TextNode) {
            result += child.nodeValue();
        } else {
            QTextStream markup(&result);
            child.save(markup, -1);
        }
    }
    return result;
}

Variant StorageByKey(const Variant& container, const Variant& key) {
    const Dictionary* dict = container.AsDictionary();
    if (dict && dict->HasKey(key))
        return dict->Value(key);
    return {};
}

void StoreValue(const Variant& key, const Variant& value, const Variant& container) {
    if (const Dictionary* dict = container.AsDictionary()) {
        if (!key.IsNil())
            dict->SetValue(key, value);
    } else if (const Collection* list = container.AsCollection()) {
        list->Add(value);
    }
}

} // namespace tq::settings
