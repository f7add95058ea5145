// Preferences files: each input is read straight from the text and through a document tree,
// which must agree; whatever loads must save, and what it saves must read back to the same
// text.
#include "settings/XMLDictionary.h"
#include "settings/XmlException.h"

#include <cstdint>
#include <cstdlib>

using namespace tq::settings;

namespace {

// Reading through a document tree, as a non-empty dictionary is read.
bool LoadViaTree(Dictionary& dictionary, const QByteArray& text) {
    try {
        return LoadXML(dictionary, ParseDocument(text));
    } catch (const XmlException&) {
        return false;
    }
}

// The xmldict text of a dictionary that loaded; a loaded dictionary the writer refuses is a
// finding.
QString Saved(const Dictionary& dictionary) {
    try {
        return ExportXMLString(dictionary, false);
    } catch (const XmlException&) {
        std::abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QByteArray text(reinterpret_cast<const char*>(data), qsizetype(size));
    Dictionary plain;
    const bool loaded = LoadXML(plain, text);
    Dictionary viaTree;
    if (LoadViaTree(viaTree, text) != loaded)
        std::abort();
    if (!loaded)
        return 0;
    const QString saved = Saved(plain);
    if (Saved(viaTree) != saved)
        std::abort();
    Dictionary again;
    if (!LoadXML(again, saved.toUtf8()) || Saved(again) != saved)
        std::abort();
    return 0;
}
