// Version documents: each input is read as the update check reads the server's answer.
#include "update/VersionDocument.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QByteArray text(reinterpret_cast<const char*>(data), qsizetype(size));
    const std::optional<tq::update::VersionDocument> read = tq::update::ReadVersionDocument(text);
    // Whatever is read stays within the document it came from.
    if (read && read->downloadURL.size() + read->releaseNotes.size() > text.size())
        std::abort();
    return 0;
}
