#pragma once
// The version document on the maker's web site: the newest build's four version numbers,
// the installer's address and the release notes, at fixed positions among the root's
// children.
#include <QByteArray>
#include <QString>
#include <cstdint>
#include <optional>

namespace tq::update {

struct VersionDocument {
    std::int32_t numbers[4] = {}; // major, minor, bug, build: positions 0 to 3
    QString downloadURL;          // position 4
    QString releaseNotes;         // position 6
};

// The most bytes a version document may have. Four numbers and an address take a few hundred
// bytes; the release notes are shown cut at 64 Ki UTF-16 code units, which UTF-8 writes in at
// most 192 KiB. The rest is room for markup and escapes.
constexpr qint64 kMaxVersionDocumentSize = 256 * 1024;

// The document read from text: each position's value is the value of its element's first
// child node. Nothing when the text is not one: not well-formed, nested deeper than the
// settings reader accepts, refused by its markup check (an internal subset, an element of
// too many attributes), or without the positions read.
std::optional<VersionDocument> ReadVersionDocument(const QByteArray& text);

} // namespace tq::update
