#pragma once
#include "HTTPSocket.h"

// One check of the maker's web site for a newer build. Lives for one CheckForNewVersion.
class VersionChecker : public tq::update::HTTPSocket {
    Q_OBJECT
public:
    using tq::update::HTTPSocket::HTTPSocket;

    // Fetches the version document and, when it names a newer build than the running one,
    // shows VersionInfoWindow modally and returns once it has closed. When the running
    // build is the newest, says so unless silent. When the check cannot be made (the
    // server unreachable, refusing or not answering within 5 seconds, a status other than
    // 2xx, or an answer that is not a version document: longer than 256 KiB, or refused by
    // ReadVersionDocument), it ends there, and unless silent one message box says why.
    virtual void CheckForNewVersion(bool silent);
};
