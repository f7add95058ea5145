#pragma once
#include "HTTPSocket.h"

// One check of the maker's web site for a newer build. Lives for one CheckForNewVersion.
class VersionChecker : public tq::update::HTTPSocket {
    Q_OBJECT
public:
    using tq::update::HTTPSocket::HTTPSocket;

    // Fetches the version document and, when it names a newer build than the running one,
    // shows VersionInfoWindow modally and returns once it has closed. When the running
    // build is the newest, says so unless silent. A document that cannot be fetched or
    // read, or is longer than 1 MiB or nested deeper than the settings reader accepts,
    // ends the check without a word, silent or not.
    virtual void CheckForNewVersion(bool silent);
};
