/*
 * Lists the encodings ICU offers under an internet name and converts bytes of one of them to
 * UTF-8. KnownEncodings builds its list once per process, and a Converter's index is a position in
 * that list; 0 or an index outside it means UTF-8. ToUTF8 passes valid UTF-8 through as it is,
 * otherwise feeds the bytes through ICU in pieces, with ReplaceInvalid turning each undefined
 * sequence into U+FFFD, reusing the Converter's UTF-16 buffer between calls.
 */
#include "TextEncodings.h"

#include <QSet>
#include <QString>
#include <unicode/ucnv.h>
#include <unicode/ucnv_cb.h>
#include <unicode/ustring.h>
#include <unicode/utf16.h>
#include <vector>

namespace tq::text {

namespace {

// Every byte sequence the encoding does not define becomes one U+FFFD (ICU's own default
// writes U+001A for some single-byte encodings).
void ReplaceInvalid(const void*, UConverterToUnicodeArgs* args, const char*, int32_t,
                    UConverterCallbackReason reason, UErrorCode* err) {
    // The three error reasons (unassigned, illegal, irregular) are the lowest values of ICU's
    // enum; only they get a replacement.
    if (reason > UCNV_IRREGULAR)
        return; // reset, close, clone: nothing to write
    *err = U_ZERO_ERROR;
    const UChar sub = 0xFFFD;
    ucnv_cbToUWriteUChars(args, &sub, 1, 0, err);
}

// Strict UTF-8: no overlong form, nothing above U+10FFFF, no surrogate, no cut-off sequence.
// Example: E2 82 AC has lead E2 (n=2, payload 0x2), then 0x82 and 0xAC build 0x20AC, not below
// 0x800, so it passes; C0 80 builds 0, below 0x80, and fails.
bool IsValidUtf8(QByteArrayView b) {
    const auto* p = reinterpret_cast<const unsigned char*>(b.data());
    const auto* end = p + b.size();
    while (p < end) {
        const unsigned c = *p;
        if (c < 0x80) {
            ++p;
            continue;
        }
        int n;
        unsigned min;
        if ((c & 0xE0) == 0xC0) {
            n = 1;
            min = 0x80;
        } else if ((c & 0xF0) == 0xE0) {
            n = 2;
            min = 0x800;
        } else if ((c & 0xF8) == 0xF0) {
            n = 3;
            min = 0x10000;
        } else {
            return false;
        }
        if (end - p < n + 1)
            return false;
        // The lead byte's payload bits: mask 0x1F, 0x0F or 0x07 for sequences of 2, 3 or 4 bytes.
        unsigned cp = c & (0x3F >> n);
        for (int i = 1; i <= n; ++i) {
            if ((p[i] & 0xC0) != 0x80)
                return false;
            cp = (cp << 6) | (p[i] & 0x3F);
        }
        if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
            return false;
        p += n + 1;
    }
    return true;
}

} // namespace

const QStringList& KnownEncodings() {
    static const QStringList list = [] {
        QStringList names{QStringLiteral("UTF-8")};
        // Lower-cased names already taken; seeding it with utf-8 keeps ICU's own UTF-8 entry from
        // appearing a second time.
        QSet<QString> seen{QStringLiteral("utf-8")};
        const int32_t count = ucnv_countAvailable();
        for (int32_t i = 0; i < count; ++i) {
            const char* icuName = ucnv_getAvailableName(i);
            // The MIME name where there is one (ISO-8859-1 rather than ISO_8859-1:1987).
            UErrorCode err = U_ZERO_ERROR;
            const char* internet = ucnv_getStandardName(icuName, "MIME", &err);
            if (!internet || U_FAILURE(err)) {
                err = U_ZERO_ERROR;
                internet = ucnv_getStandardName(icuName, "IANA", &err);
            }
            if (!internet || U_FAILURE(err))
                continue; // no internet name: not offered
            const QString name = QString::fromLatin1(internet);
            if (seen.contains(name.toLower()))
                continue;
            seen.insert(name.toLower());
            names << name;
        }
        return names;
    }();
    return list;
}

struct Converter::Impl {
    UConverter* cnv = nullptr;
    bool utf8 = true; // valid UTF-8 passes through without conversion
    std::vector<UChar> utf16;
};

Converter::Converter(int encodingIndex) : d(std::make_unique<Impl>()) {
    const QStringList& all = KnownEncodings();
    d->utf8 = encodingIndex <= 0 || encodingIndex >= all.size();
    UErrorCode err = U_ZERO_ERROR;
    d->cnv = ucnv_open(d->utf8 ? "UTF-8" : all[encodingIndex].toLatin1().constData(), &err);
    // A null converter makes ToUTF8 decode as UTF-8 instead.
    if (U_FAILURE(err)) {
        d->cnv = nullptr;
        return;
    }
    err = U_ZERO_ERROR;
    ucnv_setToUCallBack(d->cnv, ReplaceInvalid, nullptr, nullptr, nullptr, &err);
}

Converter::~Converter() {
    if (d->cnv)
        ucnv_close(d->cnv);
}

bool Converter::IsUTF8() const {
    return d->utf8;
}

QByteArray Converter::ToUTF8(QByteArrayView bytes) {
    if (d->utf8 && IsValidUtf8(bytes))
        return bytes.toByteArray();
    if (!d->cnv)
        return QString::fromUtf8(bytes).toUtf8(); // each invalid sequence becomes U+FFFD
    if (bytes.isEmpty())
        return QByteArray("");
    // In pieces of bounded size: a value may be larger than ICU's 32-bit lengths can
    // describe. The converter keeps a character split between two pieces until the next.
    constexpr qsizetype kPiece = qsizetype(1) << 20;
    // Sized at two UTF-16 units per byte of a piece plus two, e.g. 8 for 3 bytes; if ICU still
    // needs more it reports U_BUFFER_OVERFLOW_ERROR and the inner loop drains the buffer and goes
    // on.
    const size_t room = size_t(qMin(bytes.size(), kPiece)) * 2 + 2;
    if (d->utf16.size() < room)
        d->utf16.resize(room);
    UChar* const start = d->utf16.data();
    UChar* const end = start + room;
    ucnv_resetToUnicode(d->cnv);
    QByteArray out;
    out.reserve(bytes.size());
    const char* source = bytes.data();
    const char* const sourceEnd = source + bytes.size();
    qsizetype kept = 0; // a lead surrogate whose trail comes with the next output
    while (true) {
        // Example: 1,500,000 bytes run as a piece of 1,048,576 and then one of 451,424 with flush
        // set.
        const char* pieceEnd = sourceEnd - source > kPiece ? source + kPiece : sourceEnd;
        const bool last = pieceEnd == sourceEnd;
        UErrorCode err;
        do {
            err = U_ZERO_ERROR;
            UChar* target = start + kept;
            ucnv_toUnicode(d->cnv, &target, end, &source, pieceEnd, nullptr, last, &err);
            qsizetype n = target - start;
            const bool more = !last || err == U_BUFFER_OVERFLOW_ERROR;
            // A lead surrogate at the end of the buffer is held back and moved to the front, so it
            // is converted together with its trail surrogate.
            kept = more && n > 0 && U16_IS_LEAD(start[n - 1]) ? 1 : 0;
            n -= kept;
            out += QStringView(reinterpret_cast<const char16_t*>(start), n).toUtf8();
            if (kept)
                start[0] = start[n];
        } while (err == U_BUFFER_OVERFLOW_ERROR);
        if (U_FAILURE(err)) {
            ucnv_resetToUnicode(d->cnv);
            // Any other ICU error replaces the whole result with one U+FFFD, after resetting the
            // converter for the next call.
            return QString(QChar(0xFFFD)).toUtf8();
        }
        if (last)
            return out;
    }
}

} // namespace tq::text
