#pragma once
// The known text encodings and conversion of their bytes to UTF-8 (ICU).
#include <QByteArray>
#include <QByteArrayView>
#include <QStringList>
#include <memory>

namespace tq::text {

// The internet (IANA or MIME) name of every known encoding, UTF-8 first, without
// duplicates, in one fixed order. Index i here is encoding i everywhere.
const QStringList& KnownEncodings();

// Converts bytes of one known encoding to UTF-8. Invalid bytes become U+FFFD.
class Converter {
public:
    explicit Converter(int encodingIndex);
    ~Converter();
    Converter(const Converter&) = delete;
    Converter& operator=(const Converter&) = delete;

    bool IsUTF8() const;
    QByteArray ToUTF8(QByteArrayView bytes);

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};

} // namespace tq::text
