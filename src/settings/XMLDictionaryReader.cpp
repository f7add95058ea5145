// The reading half of XMLDictionary.
#include "Conversions.h"
#include "MarkupCheck.h"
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

// Text of a key or string that the writer could write back; throws XmlException otherwise.
QString CheckedText(QString text, QStringView what) {
    CheckXmlText(text, what);
    return text;
}

// The value of one element named name, or nothing when name is not a value element. The
// element is read through source, whichever form the document has: source.contents() gives
// its text (NodeContents), source.fill(container) stores its children into a container.
template <typename Source>
std::optional<Variant> ReadValue(QStringView name, Source& source, const Variant& key,
                                 const Variant& container) {
    const auto is = [&](QStringView candidate) {
        return name.compare(candidate, Qt::CaseInsensitive) == 0;
    };
    if (is(u"null"))
        return Variant();
    if (is(u"integer"))
        return Variant(ToInt32(Val(source.contents())));
    if (is(u"real"))
        return Variant(RealFromText(source.contents()));
    if (is(u"date")) {
        const QDateTime date = DateFromText(source.contents());
        return date.isValid() ? Variant(date) : Variant();
    }
    if (is(u"string"))
        return Variant(CheckedText(source.contents(), u"string"));
    if (is(u"dict")) {
        // A dictionary already under the key is filled in, not replaced.
        const Variant existing = StorageByKey(container, key);
        const Dictionary dict = existing.AsDictionary() ? *existing.AsDictionary() : Dictionary();
        source.fill(dict);
        return Variant(dict);
    }
    if (is(u"array")) {
        const Collection list;
        source.fill(list);
        return Variant(list);
    }
    if (is(u"data"))
        return Variant(tq::text::DecodeBase64(source.contents().toLatin1()));
    if (is(u"file")) {
        const QString path =
            QString::fromUtf8(tq::text::DecodeBase64(source.contents().toLatin1()));
        if (path.isEmpty() || !QDir::isAbsolutePath(path))
            return Variant();
        return Variant(FolderItem{path});
    }
    if (is(u"true"))
        return Variant(true);
    if (is(u"false"))
        return Variant(false);
    if (is(u"color"))
        return Variant(ColorFromHex(QStringView(source.contents()).mid(1)));
    return std::nullopt;
}

// An element of a document tree, for ReadValue.
struct NodeSource {
    const QDomElement& element;
    QString contents() const { return NodeContents(element); }
    void fill(const Variant& container) const { ParseXML(element, container); }
};

// ---- Reading straight from the text ------------------------------------------------------
// A document tree costs several allocations per node: a file of 100,000 entries took about
// a second to load through one. Into an empty dictionary (the preferences at start-up) a
// document whose values are plain text, as the writer writes them, is therefore read
// straight from the text, to the same result: with nothing in the dictionary to merge
// into, the walk meets only what it stored itself.

// The text holds markup inside an element whose text is a value (an element, comment,
// CDATA section, processing instruction or unexpanded entity): only the document tree
// reproduces it as written.
struct NeedsTree {};

class PlainReader {
public:
    explicit PlainReader(const QByteArray& text) : mReader(text) {
        mReader.setNamespaceProcessing(false);
    }

    // The document form's checks and walk. Throws XmlException for text that is not
    // well-formed or nested too deeply, NeedsTree for markup inside a value.
    bool Load(const Dictionary& target) {
        if (!next(QXmlStreamReader::StartElement))
            return finish(false);
        const double version = Val(mReader.attributes().value(QStringLiteral("version")));
        if (isNamed(u"plist")) {
            if (!nextChildElement() || !isNamed(u"dict") || version > Val(u"1.0"))
                return finish(false);
        } else if (version > Val(u"1.1")) {
            return finish(false);
        }
        Walk(target);
        return finish(true);
    }

    // Stores the values among the current element's children into container.
    void Walk(const Variant& container) {
        std::optional<QString> pendingKey;
        while (nextChildElement()) {
            if (!pendingKey && isNamed(u"key")) {
                pendingKey = CheckedText(contents(), u"key");
                continue;
            }
            const Variant key = pendingKey ? Variant(*pendingKey) : Variant();
            pendingKey.reset();
            // ReadValue reads the element to its end tag, or not at all (an empty value, an
            // unknown element): the depth tells which, whatever nested walks met inside.
            const int depth = mDepth;
            const std::optional<Variant> value =
                ReadValue(mReader.qualifiedName().toString(), *this, key, container);
            if (mDepth == depth)
                skip();
            if (value)
                StoreValue(key, *value, container);
        }
    }

    // For ReadValue: the current element's text, up to its end tag.
    QString contents() {
        QString text;
        for (;;) {
            switch (read()) {
            case QXmlStreamReader::Characters:
                if (mReader.isCDATA())
                    throw NeedsTree();
                text += mReader.text();
                break;
            case QXmlStreamReader::EndElement:
                return text;
            default:
                throw NeedsTree();
            }
        }
    }
    void fill(const Variant& container) { Walk(container); }

private:
    // The next token, keeping count of the depth; throws at an error.
    QXmlStreamReader::TokenType read() {
        const QXmlStreamReader::TokenType token = mReader.readNext();
        if (token == QXmlStreamReader::StartElement && ++mDepth > kMaxNesting)
            throw XmlException(QStringLiteral("The document is nested too deeply."));
        if (token == QXmlStreamReader::EndElement)
            --mDepth;
        if (token == QXmlStreamReader::Invalid)
            throw XmlException(mReader.errorString());
        return token;
    }
    // Reads up to the next token of kind; false at the end of the text.
    bool next(QXmlStreamReader::TokenType kind) {
        while (!mReader.atEnd())
            if (read() == kind)
                return true;
        return false;
    }
    // Reads up to the current element's next child element; false at its end tag.
    bool nextChildElement() {
        for (;;) {
            const QXmlStreamReader::TokenType token = read();
            if (token == QXmlStreamReader::StartElement)
                return true;
            if (token == QXmlStreamReader::EndElement || token == QXmlStreamReader::EndDocument)
                return false;
        }
    }
    // Reads past the current element's end tag.
    void skip() {
        const int depth = mDepth;
        while (mDepth >= depth)
            read();
    }
    bool isNamed(QStringView name) const {
        return mReader.qualifiedName().compare(name, Qt::CaseInsensitive) == 0;
    }
    // The rest of the text must be well-formed too, as a parse of the whole would require.
    bool finish(bool result) {
        while (!mReader.atEnd())
            read();
        return result;
    }

    QXmlStreamReader mReader;
    int mDepth = 0; // elements open, the current one included
};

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
        CheckMarkup(text);
        if (dictionary.Count() > 0)
            return LoadXML(dictionary, ParseDocument(text, false));
        // Into an empty dictionary the entries reach the caller's only once the whole
        // document has been read: a file refused half-way leaves nothing behind.
        Dictionary read;
        bool loaded = false;
        try {
            loaded = PlainReader(text).Load(read);
        } catch (const NeedsTree&) {
            loaded = LoadXML(read, ParseDocument(text, false));
        }
        if (!loaded)
            return false;
        for (qint32 i = 0; i < read.Count(); ++i)
            dictionary.SetValue(read.Key(i), read.Value(read.Key(i)));
        return true;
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

QDomDocument ParseDocument(const QByteArray& text, bool checkMarkup) {
    if (checkMarkup)
        CheckMarkup(text);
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
            // Walked as const: a detached copy per element made this most of the parse.
            const QXmlStreamAttributes attributes = reader.attributes();
            for (const QXmlStreamAttribute& a : attributes)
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
            pendingKey = CheckedText(NodeContents(element), u"key");
            continue;
        }
        // Any other element uses up the pending key, a second "key" included.
        const Variant key = pendingKey ? Variant(*pendingKey) : Variant();
        pendingKey.reset();
        NodeSource source{element};
        if (const std::optional<Variant> value =
                ReadValue(element.nodeName(), source, key, container))
            StoreValue(key, *value, container);
    }
}

QString NodeContents(const QDomNode& node) {
    QString result;
    // Walked by sibling rather than through childNodes(), which builds a list per call.
    for (QDomNode child = node.firstChild(); !child.isNull(); child = child.nextSibling()) {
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
