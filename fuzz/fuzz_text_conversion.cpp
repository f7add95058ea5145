// Text conversions: the first byte picks a known encoding, the rest is converted to UTF-8,
// which must be valid UTF-8; Base64 of the rest must decode to it again.
#include "platform/text/Base64.h"
#include "platform/text/TextEncodings.h"

#include <QString>
#include <QStringDecoder>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0)
        return 0;
    const int encoding = data[0] % int(tq::text::KnownEncodings().size());
    const QByteArrayView bytes(reinterpret_cast<const char*>(data + 1), qsizetype(size - 1));
    tq::text::Converter converter(encoding);
    const QByteArray utf8 = converter.ToUTF8(bytes);
    // A byte order mark the input held stays in the text, as any other character does.
    QStringDecoder strict(QStringConverter::Utf8, QStringConverter::Flag::ConvertInitialBom);
    const QString text = strict(utf8);
    if (strict.hasError() || text.toUtf8() != utf8)
        std::abort();
    if (tq::text::DecodeBase64(tq::text::EncodeBase64(bytes, 45)) != bytes)
        std::abort();
    return 0;
}
