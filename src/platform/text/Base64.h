#pragma once
#include <QByteArray>
#include <QByteArrayView>

namespace tq::text {

// Base64 of bytes in lines of lineLength characters separated by CR LF (no trailing
// line end). lineLength 0 means one line.
QByteArray EncodeBase64(QByteArrayView bytes, int lineLength);
// Decodes Base64, skipping line ends, blanks and tabs.
QByteArray DecodeBase64(QByteArrayView text);

} // namespace tq::text
