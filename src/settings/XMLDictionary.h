#pragma once
// Stores a Dictionary of typed values as an XML document and reads it back, in two
// dialects: xmldict (root "xmldict", version 1.1; the preferences file) and the XML
// property list (root "plist", version 1.0, entries inside one "dict").
//
// The layout is part of the format: every element of the body stands on its own line,
// indented with one TAB per depth, through text nodes the writer places itself; a
// container's end tag lines up with its start tag. The reader accepts any well-formed form.
#include "Variant.h"

#include <QByteArray>
#include <QDomDocument>
#include <QDomElement>
#include <QSet>
#include <QString>

namespace tq::settings {

// The deepest nesting of elements a document may have, its root counted as 1. The reader
// refuses a deeper document before walking it (the walk recurses once per level), and the
// writer refuses to write one, so that everything written can be read back.
constexpr int kMaxNesting = 512;

// ---- Writing -----------------------------------------------------------------------------

// Writes the dictionary to file, replacing it atomically: the old file stays intact until
// the new one is complete. plist true = property list, false = xmldict. False when there is
// no file or it cannot be written, and when the dictionary holds something the document
// could not carry back (see ExportXML); the old file is then left as it was.
bool SaveXML(const Dictionary& dictionary, const FolderItem& file, bool plist);
// The whole document text: the XML declaration, the document type line, the body.
// Throws XmlException as ExportXML does.
QString ExportXMLString(const Dictionary& dictionary, bool plist);
// The document tree, without the declaration and the document type. Throws XmlException
// for a key or string holding a character that XML 1.0 cannot hold (a control character
// other than TAB, LF and CR, U+FFFE, U+FFFF, a lone surrogate), and for containers nested
// deeper than kMaxNesting allows: a reader could not read either back.
QDomDocument ExportXML(const Dictionary& dictionary, bool plist);
// Writes the entries of a container into node, starting a new walk at depth 1.
void ParseStorage(const Variant& value, QDomElement node, bool plist);
// The containers a walk has entered, by identity (Variant::Identity): looked up once per
// container, in constant time, so that a walk stays linear however many it meets.
using VisitedContainers = QSet<const void*>;
// Writes the entries of one container into node at depth, and through itself everything
// below them. A container already in visited (the same object, met anywhere earlier in this
// walk) adds nothing, so cycles and shared containers cannot loop.
void ParseStorage(const Variant& value, QDomElement node, VisitedContainers& visited, qint32 depth,
                  bool plist);
// Puts a line end and depth TABs before node (which must have a parent) and, for a
// container, also as its last child so that its end tag starts a line at the same depth.
void IndentNode(QDomNode node, qint32 depth, bool container);
// Entries of a Dictionary or items of a Collection; 0 for anything else.
qint32 StorageCount(const Variant& value);
// The key at index of a Dictionary; Nil for anything else, so list items have no key.
Variant StorageKey(const Variant& value, qint32 index);
// The value at index (from 0) of a Dictionary or Collection; Nil for anything else.
Variant StorageValue(const Variant& value, qint32 index);

// Throws XmlException, naming the element `what`, when text holds a character that an XML 1.0
// document cannot hold: a control character other than TAB, LF and CR, U+FFFE, U+FFFF, a
// lone surrogate. A serialiser writes them as they are (or as "?"), and the file would no
// longer load or would read back changed. The writer refuses such a key or string, and the
// reader a document that gives one (from an entity reference it keeps as written), so that
// whatever loads can be saved again.
void CheckXmlText(const QString& text, QStringView what);

// The document type line of a dialect, without a line end.
QString DocumentTypeLine(bool plist);

// ---- Reading -----------------------------------------------------------------------------
// Each LoadXML merges the document's entries into the dictionary: present keys are
// overwritten, nested dictionaries merged, lists replaced, nothing removed. False when the
// file cannot be read, the text is not well-formed XML, or the root or a value is refused;
// entries read before a failure in the walk stay, except in a dictionary that was empty,
// which a refused document leaves empty.

bool LoadXML(Dictionary& dictionary, const FolderItem& file);
// text: the document's bytes; their encoding comes from the XML declaration.
bool LoadXML(Dictionary& dictionary, const QByteArray& text);
bool LoadXML(Dictionary& dictionary, const QDomDocument& document);
// Parses text into a document, keeping every text node, also whitespace-only ones. External
// entities and document types are never fetched. A document with an internal subset or an
// element of too many attributes is refused before it is parsed (see CheckMarkup), unless
// the caller has checked it already. Throws XmlException.
QDomDocument ParseDocument(const QByteArray& text, bool checkMarkup = true);
// Stores the values found among node's element children into container (a Dictionary or a
// Collection held in a Variant).
void ParseXML(const QDomNode& node, const Variant& container);
// The text of an element: its text nodes' values and the markup of every other child.
QString NodeContents(const QDomNode& node);
// The value under key when container is a Dictionary that has it; else Nil.
Variant StorageByKey(const Variant& container, const Variant& key);
// Stores value under key in a Dictionary (dropped when key is Nil), or appends it to a
// Collection (key ignored).
void StoreValue(const Variant& key, const Variant& value, const Variant& container);

} // namespace tq::settings
