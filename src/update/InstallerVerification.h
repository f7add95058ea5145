#pragma once
// The checks a downloaded installer must pass before it is opened. The version document
// carries no digest or signature, so this is what stands between a download and running it.
#include <QString>

namespace tq::update {

struct DownloadResult;

// Empty when the download may be opened; otherwise one sentence for the user saying why not.
// Passes only when: no redirect was refused, the transfer ended without an error, the
// status is 200 to 299, the file holds more than 0 bytes and exactly the announced length
// (when one was announced), and the file is a disk image (its last 512 bytes are the UDIF
// trailer, which starts with "koly").
QString VerifyInstaller(const DownloadResult& download);

} // namespace tq::update
