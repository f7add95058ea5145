#include "InstallerVerification.h"

#include "HTTPSocket.h"

#include <QFile>

namespace tq::update {

namespace {

constexpr qint64 kTrailerSize = 512; // a UDIF disk image ends with this "koly" block

bool hasDiskImageTrailer(QFile& file) {
    const qint64 size = file.size();
    if (size < kTrailerSize || !file.seek(size - kTrailerSize))
        return false;
    return file.read(4) == "koly";
}

} // namespace

QString VerifyInstaller(const DownloadResult& download) {
    if (!download.refusedAddress.isEmpty())
        return QStringLiteral("The download was stopped because it was redirected to an "
                              "address that is not secure.");
    // A transfer that failed is named by its failure: the status of a response cut short,
    // or of a redirect it never got past, would point at the wrong thing.
    if (!download.error.isEmpty())
        return QStringLiteral("The download failed: %1.").arg(download.error);
    if (download.status != 0 && (download.status < 200 || download.status > 299))
        return QStringLiteral("The download failed because the server answered with status %1.")
            .arg(download.status);
    if (download.filePath.isEmpty() || download.status == 0)
        return QStringLiteral("The download failed: no file was received.");
    QFile file(download.filePath);
    if (!file.open(QIODevice::ReadOnly))
        return QStringLiteral("The downloaded file could not be read.");
    const qint64 size = file.size();
    if (size == 0)
        return QStringLiteral("The downloaded file is empty.");
    if (download.announcedLength >= 0 && size != download.announcedLength)
        return QStringLiteral("The download is incomplete: %1 of %2 bytes arrived.")
            .arg(size)
            .arg(download.announcedLength);
    if (!hasDiskImageTrailer(file))
        return QStringLiteral("The downloaded file is not a disk image.");
    return {};
}

} // namespace tq::update
