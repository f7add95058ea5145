/*
 * A dialog that shows the running and the newer version with the release notes, made cheap to lay
 * out. Download fetches the installer into a folder of this user's own through an HTTPSocket whose
 * redirects must pass IsAllowedInstallerAddress, with progress shown on a bar. When the GET ends,
 * VerifyInstaller decides. A verified file is renamed from its .part name, opened, and the
 * application quits. Cancel, closing the dialog and destruction all stop a running download first.
 */
#include "VersionInfoWindow.h"

#include "HTTPSocket.h"
#include "InstallerVerification.h"
#include "UpdateSettings.h"
#include "platform/system/System.h"
#include "shell/BuildInfo.h"
#include "shell/OKCancelControl.h"
#include "shell/Pictures.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QPainter>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTemporaryDir>
#include <QUrl>
#include <climits>

namespace {

const QString kDownloadHint = QStringLiteral(
    "Tablequay will quit and automatically start the installer when the download is complete.");

// Release notes are a few paragraphs. A longer text is cut to this many UTF-16 code units,
// and the notes area breaks every line anywhere, also inside a word: the text layout of one
// unbroken line grows with the square of its length.
constexpr qsizetype kMaxReleaseNotes = 64 * 1024;

// Combining marks kept in a row: Unicode's stream-safe text format allows 30, which every
// script's text fits. A longer run is one cluster that the text layout shapes at a cost that
// grows with the square of its length: one letter and 65,535 marks took seconds.
constexpr int kMaxCombiningMarks = 30;

// Only the three Unicode mark categories extend a run; any other character ends it.
bool isCombiningMark(char32_t c) {
    const QChar::Category category = QChar::category(c);
    return category == QChar::Mark_NonSpacing || category == QChar::Mark_SpacingCombining ||
           category == QChar::Mark_Enclosing;
}

// notes without the marks of each run beyond kMaxCombiningMarks; everything else as it is.
QString withShortMarkRuns(const QString& notes) {
    QString kept;
    kept.reserve(notes.size());
    int run = 0; // marks in a row so far
    // The walk goes by code point: a surrogate pair is counted, kept or dropped as one character.
    // A lone surrogate is taken as one unit and, not being a mark, ends the run.
    for (qsizetype i = 0; i < notes.size();) {
        const bool pair =
            notes[i].isHighSurrogate() && i + 1 < notes.size() && notes[i + 1].isLowSurrogate();
        const qsizetype length = pair ? 2 : 1;
        const char32_t c =
            pair ? QChar::surrogateToUcs4(notes[i], notes[i + 1]) : char32_t(notes[i].unicode());
        // A letter followed by 35 marks: the letter sets run to 0, the marks count 1 to 35, and
        // marks 31 to 35 are dropped. The next non-mark starts over at 0.
        run = isCombiningMark(c) ? run + 1 : 0;
        if (run <= kMaxCombiningMarks)
            kept.append(notes.constData() + i, length);
        i += length;
    }
    return kept;
}

QString shownReleaseNotes(const QString& releaseNotes) {
    const QString notes = withShortMarkRuns(releaseNotes);
    // Mark runs are shortened first, so the length limit counts what will actually be shown.
    if (notes.size() <= kMaxReleaseNotes)
        return notes;
    qsizetype cut = kMaxReleaseNotes;
    // When the unit just before the cut is a high surrogate, its low half lies at the cut. Cutting
    // one unit earlier drops the whole pair: 65535 units plus the ellipsis remain.
    if (notes[cut - 1].isHighSurrogate()) // never half a character
        --cut;
    return notes.left(cut) + QChar(0x2026);
}

QFont smallSystemFont(const QFont& base) {
    QFont f = base;
    // A font set in pixels reports a point size of -1 and stays as it is. Otherwise it becomes 2
    // points smaller but not below 8: 13 becomes 11, and 9 becomes 8.
    if (f.pointSizeF() > 0)
        f.setPointSizeF(std::max(8.0, f.pointSizeF() - 2));
    return f;
}

} // namespace

VersionInfoWindow::VersionInfoWindow(const QString& version, const QString& releaseNotes,
                                     const QString& downloadURL, QWidget* parent)
    : QDialog(parent) {
    // The widgets must exist before CurrentVersionText_Open and the setText calls below fill them.
    Layout();
    CreateControls();
    CurrentVersionText_Open();
    mDownloadURL = downloadURL;
    NewVersionText->setText(version);
    ChangesArea->setPlainText(shownReleaseNotes(releaseNotes));
}

VersionInfoWindow::~VersionInfoWindow() {
    // Stopping here means no progress or completion signal reaches a window being destroyed, and
    // the partial file is removed.
    StopDownload();
}

void VersionInfoWindow::Layout() {
    setWindowTitle(QStringLiteral("Version Info"));
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowCloseButtonHint | Qt::WindowMinimizeButtonHint);
    // The size is fixed because every child below is placed at absolute pixel positions inside 600
    // by 366.
    setFixedSize(600, 366);
}

void VersionInfoWindow::CreateControls() {
    CreateControls0();
}

void VersionInfoWindow::CreateControls0() {
    InfoLabel = new QLabel(QStringLiteral("If you are not ready to update now, you can check "
                                          "again later using File->Check for Updates."),
                           this);
    InfoLabel->setObjectName(QStringLiteral("InfoLabel"));
    InfoLabel->setGeometry(20, 281, 560, 18);
    InfoLabel->setFont(smallSystemFont(font()));
    InfoLabel->setWordWrap(true);

    ChangesArea = new QPlainTextEdit(this);
    ChangesArea->setObjectName(QStringLiteral("ChangesArea"));
    ChangesArea->setGeometry(20, 95, 560, 181);
    ChangesArea->setReadOnly(true);
    ChangesArea->setTabChangesFocus(true);
    ChangesArea->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    ChangesArea->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    ChangesArea->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    ChangesArea->setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    QPalette white = ChangesArea->palette();
    white.setColor(QPalette::Base, Qt::white);
    white.setColor(QPalette::Text, Qt::black);
    ChangesArea->setPalette(white);

    OKCancelControl1 = new OKCancelControl(this);
    OKCancelControl1->setObjectName(QStringLiteral("OKCancelControl1"));
    OKCancelControl1->setGeometry(388, 311, 212, 55);
    OKCancelControl1->ActionButtonText = QStringLiteral("Download");
    OKCancelControl1->CancelButtonText = QStringLiteral("Cancel");
    connect(OKCancelControl1, &OKCancelControl::CancelAction, this,
            &VersionInfoWindow::OKCancelControl1_CancelAction);
    connect(OKCancelControl1, &OKCancelControl::OKAction, this,
            &VersionInfoWindow::OKCancelControl1_OKAction);

    StaticText1 = new QLabel(QStringLiteral("There is an update available for Tablequay."), this);
    StaticText1->setObjectName(QStringLiteral("StaticText1"));
    StaticText1->setGeometry(170, 14, 410, 20);
    QFont bold = StaticText1->font();
    bold.setBold(true);
    StaticText1->setFont(bold);

    StaticText2 = new QLabel(QStringLiteral("Your Version:"), this);
    StaticText2->setObjectName(QStringLiteral("StaticText2"));
    StaticText2->setGeometry(170, 40, 100, 20);
    StaticText2->setAlignment(Qt::AlignRight | Qt::AlignVCenter);

    StaticText3 = new QLabel(QStringLiteral("New Version:"), this);
    StaticText3->setObjectName(QStringLiteral("StaticText3"));
    StaticText3->setGeometry(170, 63, 100, 20);
    StaticText3->setAlignment(Qt::AlignRight | Qt::AlignVCenter);

    CurrentVersionText = new QLabel(QStringLiteral("Current Version"), this);
    CurrentVersionText->setObjectName(QStringLiteral("CurrentVersionText"));
    CurrentVersionText->setGeometry(291, 40, 289, 20);

    NewVersionText = new QLabel(QStringLiteral("NewVersion"), this);
    NewVersionText->setObjectName(QStringLiteral("NewVersionText"));
    NewVersionText->setGeometry(291, 63, 289, 20);

    AppIcon = new QWidget(this);
    AppIcon->setObjectName(QStringLiteral("AppIcon"));
    AppIcon->setGeometry(20, 14, 64, 64);
    AppIcon->setFocusPolicy(Qt::NoFocus);
    // AppIcon is a bare widget: its paint events reach eventFilter, which draws the logo.
    AppIcon->installEventFilter(this);

    DownloadSocket = new tq::update::HTTPSocket(this);
    DownloadSocket->setObjectName(QStringLiteral("DownloadSocket"));
    // Every redirect must lead to an address an installer may come from.
    DownloadSocket->SetRedirectPolicy(&tq::update::IsAllowedInstallerAddress);
    connect(DownloadSocket, &tq::update::HTTPSocket::ReceiveProgress, this,
            &VersionInfoWindow::DownloadSocket_ReceiveProgress);
    connect(DownloadSocket, &tq::update::HTTPSocket::DownloadComplete, this,
            &VersionInfoWindow::DownloadSocket_DownloadComplete);

    DownloadProgress = new QProgressBar(this);
    DownloadProgress->setObjectName(QStringLiteral("DownloadProgress"));
    DownloadProgress->setGeometry(20, 337, 356, 20);
    // The range 0 to 100 holds only until the first progress report, which sets the maximum
    // itself.
    DownloadProgress->setRange(0, 100);
    DownloadProgress->setValue(0);
    DownloadProgress->setVisible(false);

    DownloadLabel = new QLabel(kDownloadHint, this);
    DownloadLabel->setObjectName(QStringLiteral("DownloadLabel"));
    DownloadLabel->setGeometry(20, 311, 356, 26);
    DownloadLabel->setFont(smallSystemFont(font()));
    DownloadLabel->setWordWrap(true);
    DownloadLabel->setVisible(false);

    setTabOrder(ChangesArea, OKCancelControl1->LeftButton);
    setTabOrder(OKCancelControl1->LeftButton, OKCancelControl1->RightButton);
}

QString VersionInfoWindow::FullVersion() const {
    return QStringLiteral("%1.%2.%3.%4")
        .arg(tq::MajorVersion())
        .arg(tq::MinorVersion())
        .arg(tq::BugVersion())
        .arg(tq::NonReleaseVersion());
}

void VersionInfoWindow::CurrentVersionText_Open() {
    CurrentVersionText->setText(FullVersion());
}

bool VersionInfoWindow::eventFilter(QObject* watched, QEvent* event) {
    if (watched == AppIcon && event->type() == QEvent::Paint) {
        AppIcon_Paint();
        // Returning true consumes the paint event, since AppIcon has no drawing of its own.
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

void VersionInfoWindow::AppIcon_Paint() {
    const QPixmap logo = logo64();
    // Without a logo the area is left blank.
    if (logo.isNull())
        return;
    QPainter painter(AppIcon);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawPixmap(QRect(0, 0, AppIcon->width(), AppIcon->height()), logo);
}

bool VersionInfoWindow::IsDownloading() const {
    return DownloadSocket->IsRunning();
}

void VersionInfoWindow::OKCancelControl1_OKAction() {
    // A second click while a GET runs is ignored: HTTPSocket::Get would refuse it, and the label
    // would wrongly say the folder cannot be written.
    if (DownloadSocket->IsRunning())
        return;
    DownloadProgress->setVisible(true);
    DownloadLabel->setVisible(true);
    // The hint is restored because an earlier attempt may have left a failure text in the label.
    DownloadLabel->setText(kDownloadHint);

    const QString folder = tq::sys::TemporaryFolder();
    if (folder.isEmpty() || !QFileInfo(folder).isDir()) {
        DownloadLabel->setText(
            QStringLiteral("The download cannot start because there is no temporary folder."));
        return;
    }
    // The document's own address is checked here, before any request; later redirects are checked
    // by the socket's policy.
    if (!tq::update::IsAllowedInstallerAddress(QUrl(mDownloadURL))) {
        DownloadLabel->setText(
            QStringLiteral("The download cannot start because its address is not secure."));
        return;
    }
    // The shared temporary folder is anyone's to write: the installer goes into a folder
    // of this user's own, made new (never through an existing name or link) the first time.
    if (!mDownloadFolder) {
        // QTemporaryDir fills in the XXXXXX with a fresh name and creates the folder new. The
        // folder is kept for later attempts in this window. When creation fails, mDownloadFolder
        // stays empty and the next click tries again.
        auto created = std::make_unique<QTemporaryDir>(
            QDir(folder).filePath(QStringLiteral("Tablequay-XXXXXX")));
        if (created->isValid())
            mDownloadFolder = std::move(created);
    }
    // Get also refuses when the .part name is already taken, because it creates the file new. The
    // short-circuit makes sure PartialFile is only reached with a folder.
    if (!mDownloadFolder || !DownloadSocket->Get(mDownloadURL, PartialFile()))
        DownloadLabel->setText(QStringLiteral(
            "The download cannot start because the temporary folder cannot be written."));
}

QString VersionInfoWindow::PartialFile() const {
    // Precondition: mDownloadFolder exists.
    return mDownloadFolder->filePath(QStringLiteral("Tablequay.dmg.part"));
}

void VersionInfoWindow::DownloadSocket_ReceiveProgress(qint64 received, qint64 total) {
    // The bar counts in int: a total it cannot hold is shown in KiB steps. An unknown total
    // becomes 0, which the bar shows as busy.
    if (total < 0)
        total = 0;
    int shift = 0;
    // Both values shift by the same 10 bits at a time, which keeps their ratio. A total of 5 GiB
    // (5368709120) exceeds INT_MAX, so one shift shows it as 5242880 KiB.
    while ((total >> shift) > INT_MAX || (received >> shift) > INT_MAX)
        shift += 10;
    DownloadProgress->setMaximum(int(total >> shift));
    DownloadProgress->setValue(int(received >> shift));
}

void VersionInfoWindow::DownloadSocket_DownloadComplete(const tq::update::DownloadResult& result) {
    // A download that fails verification is not kept under any name.
    const QString reason = tq::update::VerifyInstaller(result);
    if (!reason.isEmpty()) {
        if (!result.filePath.isEmpty())
            QFile::remove(result.filePath);
        DownloadLabel->setText(reason);
        return;
    }
    // Only a verified download takes the installer's name.
    const QString installer = mDownloadFolder->filePath(QStringLiteral("Tablequay.dmg"));
    // QFile::rename does not overwrite an existing file, so an old installer would make the rename
    // fail.
    QFile::remove(installer); // one kept from an earlier try that could not be opened
    if (!QFile::rename(result.filePath, installer)) {
        QFile::remove(result.filePath);
        DownloadLabel->setText(
            QStringLiteral("The downloaded installer could not be put in place."));
        return;
    }
    // The installer outlives the window: it is being opened, or the user is told where it is.
    mDownloadFolder->setAutoRemove(false);
    if (!tq::sys::Launch(installer)) {
        DownloadLabel->setText(
            QStringLiteral("The installer was downloaded to %1 but could not be opened.")
                .arg(QDir::toNativeSeparators(installer)));
        return;
    }
    // The application quits only after the installer has been opened; otherwise the window stays
    // with the message above.
    tq::sys::Quit();
}

void VersionInfoWindow::StopDownload() {
    // Close ends any running GET and removes its partial file.
    if (DownloadSocket)
        DownloadSocket->Close();
}

void VersionInfoWindow::OKCancelControl1_CancelAction() {
    StopDownload();
    close();
}

// This covers Esc and the title bar's close button: the download stops before the dialog's exec
// returns.
void VersionInfoWindow::reject() {
    StopDownload();
    QDialog::reject();
}
