#pragma once
// A linear look at a document's markup before an XML reader parses it, for what costs a
// reader far more than the document's size: an internal subset of the document type (entity
// expansion without a total bound; attribute defaults that Qt copies into every matching
// element) and an element with thousands of attributes (Qt's reader compares each attribute
// with every one before it). Neither dialect of the settings store nor the version document
// has an internal subset or more than one attribute on an element.
#include <QByteArray>

namespace tq::settings {

// The most attributes one element may carry: the dialects use one, on the root; the reader
// ignores those of value elements, and a few of them pass.
constexpr int kMaxAttributes = 16;

// Throws XmlException when the document, read in the encoding an XML reader reads it in (its
// byte order mark or first bytes, then its declaration), has a document type with an
// internal subset or an element with more than kMaxAttributes attributes. A document type
// with only a public or system identifier passes. Text that is not well-formed may pass: the
// parse refuses it.
void CheckMarkup(const QByteArray& document);

} // namespace tq::settings
