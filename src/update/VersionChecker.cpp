#include "VersionChecker.h"

#include "StringExtensions.h"
#include "UpdateSettings.h"
#include "VersionInfoWindow.h"
#include "platform/ui/Dialogs.h"
#include "settings/XMLDictionary.h"
#include "shell/BuildInfo.h"

#include <QDomDocument>
#include <QXmlStreamReader>
#include <optional>

namespace {

// A version document is a few hundred bytes; anything beyond this is not one.
constexpr qint64 kMaxDocumentSize = 1024 * 1024;

// Whether text may be parsed into a tree: no element lies deeper than the settings reader
// accepts, and no document type declares entities. Building a tree of a deeply nested
// document blocks for minutes, and entities expand a small document without bound; this
// scan is linear and stops at the first of either. Text that is not well-formed passes: the
// parse refuses it.
bool isSafeToParse(const QByteArray& text) {
    QXmlStreamReader reader(text);
    int depth = 0;
    while (!reader.atEnd()) {
        const QXmlStreamReader::TokenType token = reader.readNext();
        if (tq::settings::DeclaresEntities(reader))
            return false;
        if (token == QXmlStreamReader::StartElement && ++depth > tq::settings::kMaxNesting)
            return false;
        if (token == QXmlStreamReader::EndElement)
            --depth;
    }
    return true;
}

// The version document's root: its first child node. The XML declaration is not a node of
// the document, though QDom keeps it as one; a comment or processing instruction before
// the root element is, and then no position is found.
QDomNode rootOf(const QDomDocument& doc) {
    QDomNode first = doc.firstChild();
    if (first.isProcessingInstruction() && first.nodeName() == u"xml")
        first = first.nextSibling();
    return first;
}

// The text of the root's child at position: the value of that child's first child node.
std::optional<QString> textAt(const QDomNode& root, int position) {
    const QDomNodeList children = root.childNodes();
    if (position >= children.count())
        return std::nullopt;
    const QDomNode first = children.at(position).firstChild();
    if (first.isNull())
        return std::nullopt;
    return first.nodeValue();
}

} // namespace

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
    const tq::update::Response response = Get(address, 5, kMaxDocumentSize);
    if (response.tooLarge)
        return couldNotCheck(notAVersionDocument);
    if (!response.error.isEmpty())
        return couldNotCheck(response.error);
    if (response.status < 200 || response.status > 299)
        return couldNotCheck(
            QStringLiteral("the server answered with status %1").arg(response.status));
    if (!isSafeToParse(response.body))
        return couldNotCheck(notAVersionDocument);
    QDomDocument doc;
    if (!doc.setContent(response.body))
        return couldNotCheck(notAVersionDocument);

    const QDomNode root = rootOf(doc);
    if (root.isNull())
        return couldNotCheck(notAVersionDocument);
    std::int32_t numbers[4];
    for (int position = 0; position < 4; ++position) {
        const std::optional<QString> number = textAt(root, position);
        if (!number)
            return couldNotCheck(notAVersionDocument);
        numbers[position] = tq::update::ToInteger(*number);
    }
    const std::optional<QString> downloadURL = textAt(root, 4);
    const std::optional<QString> releaseNotes = textAt(root, 6);
    if (!downloadURL || !releaseNotes)
        return couldNotCheck(notAVersionDocument);

    const std::int32_t build = numbers[3];
    if (tq::NonReleaseVersion() < build) {
        const QString version = QStringLiteral("%1.%2.%3.%4")
                                    .arg(numbers[0])
                                    .arg(numbers[1])
                                    .arg(numbers[2])
                                    .arg(build);
        VersionInfoWindow window(version, *releaseNotes, *downloadURL);
        window.exec();
        return;
    }
    if (!silent)
        tq::ui::MsgBox(QStringLiteral("You have the most recent version of Tablequay."));
}
