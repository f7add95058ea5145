/*
 * Fetches the version document from the update base address with one blocking GET that may take 5
 * seconds and bring at most kMaxVersionDocumentSize bytes. Then it either shows VersionInfoWindow
 * for a newer build or tells the outcome. Outcomes are tested in a fixed order: oversize,
 * transport error, HTTP status, then the document's own parse.
 */
#include "VersionChecker.h"

#include "UpdateSettings.h"
#include "VersionDocument.h"
#include "VersionInfoWindow.h"
#include "platform/ui/Dialogs.h"
#include "shell/BuildInfo.h"

void VersionChecker::CheckForNewVersion(bool silent) {
    // When the check was asked for, a check that could not be made says why: otherwise the
    // user could not tell it from one still running.
    const auto couldNotCheck = [silent](const QString& reason) {
        if (!silent)
            tq::ui::MsgBox(
                QStringLiteral("Tablequay could not check for updates: %1.").arg(reason));
    };
    const QString notAVersionDocument =
        QStringLiteral("the server's answer is not a version document");

    const QString address = tq::update::UpdateBaseURL() + QStringLiteral("TablequayVersion.xml");
    const tq::update::Response response = Get(address, 5, tq::update::kMaxVersionDocumentSize);
    // tooLarge is tested before error, so an oversized answer is named as not a version document
    // whether or not an error was also recorded.
    if (response.tooLarge)
        return couldNotCheck(notAVersionDocument);
    if (!response.error.isEmpty())
        return couldNotCheck(response.error);
    if (response.status < 200 || response.status > 299)
        return couldNotCheck(
            QStringLiteral("the server answered with status %1").arg(response.status));
    const std::optional<tq::update::VersionDocument> read =
        tq::update::ReadVersionDocument(response.body);
    if (!read)
        return couldNotCheck(notAVersionDocument);

    // Only the build number decides. With running build 120 and a document build of 121 the window
    // opens; major, minor and bug are only shown.
    const std::int32_t* numbers = read->numbers;
    const std::int32_t build = numbers[3];
    if (tq::NonReleaseVersion() < build) {
        const QString version = QStringLiteral("%1.%2.%3.%4")
                                    .arg(numbers[0])
                                    .arg(numbers[1])
                                    .arg(numbers[2])
                                    .arg(build);
        // The window lives on the stack: exec runs it modally, and the check returns only after it
        // has closed.
        VersionInfoWindow window(version, read->releaseNotes, read->downloadURL);
        window.exec();
        return;
    }
    if (!silent)
        tq::ui::MsgBox(QStringLiteral("You have the most recent version of Tablequay."));
}
