/*
 * Builds a fixed-size 300 by 300 about dialog from absolutely placed labels, a logo and an OK
 * button, then fills in the version and build date. The constructor's order matters:
 * StaticText2_Open and BuildDateText_Open write into labels that CreateControls0 has just created.
 * Default keeps a single dialog, which deletes itself when closed and is built again on the next
 * call.
 */
#include "AboutWindow.h"

#include "BuildInfo.h"
#include "BuildSettings.h"
#include "Pictures.h"

#include <QLabel>
#include <QLocale>
#include <QPushButton>

namespace {

// Makes a child label at a fixed rectangle, centred both ways; the parent widget owns and deletes
// it.
QLabel* centredText(const QString& name, const QString& text, const QRect& geometry,
                    QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setObjectName(name);
    label->setGeometry(geometry);
    label->setAlignment(Qt::AlignHCenter | Qt::AlignVCenter);
    return label;
}

// Starts from the widget's current font so that only the size changes and family and style are
// kept.
void setPointSize(QWidget* w, int points) {
    QFont f = w->font();
    f.setPointSize(points);
    w->setFont(f);
}

} // namespace

AboutWindow::AboutWindow(QWidget* parent) : QDialog(parent) {
    Layout();
    CreateControls();
    // Must run after CreateControls, since it writes into StaticText2.
    StaticText2_Open();
    BuildDateText_Open();
}

AboutWindow* AboutWindow::Default() {
    // QPointer becomes null once the closed dialog deletes itself, so the next call builds a new
    // one.
    static QPointer<AboutWindow> window;
    if (!window) {
        window = new AboutWindow();
        window->setAttribute(Qt::WA_DeleteOnClose);
    }
    return window;
}

void AboutWindow::ShowModal() {
    exec();
}

void AboutWindow::Layout() {
    setWindowTitle(QStringLiteral("About Tablequay"));
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowCloseButtonHint | Qt::WindowMinimizeButtonHint);
    setFixedSize(300, 300);
}

void AboutWindow::CreateControls() {
    CreateControls0();
}

void AboutWindow::CreateControls0() {
    StaticText1 = centredText(QStringLiteral("StaticText1"), QStringLiteral("Tablequay"),
                              QRect(20, 96, 260, 20), this);
    setPointSize(StaticText1, 16);

    StaticText2 = centredText(QStringLiteral("StaticText2"), QStringLiteral("Version"),
                              QRect(20, 120, 260, 20), this);

    StaticText4 = centredText(QStringLiteral("StaticText4"), QString::fromUtf8(TQ_COPYRIGHT),
                              QRect(3, 173, 290, 29), this);
    setPointSize(StaticText4, 10);

    CloseAboutButton = new QPushButton(QStringLiteral("OK"), this);
    CloseAboutButton->setObjectName(QStringLiteral("CloseAboutButton"));
    CloseAboutButton->setGeometry(110, 260, 80, 20);
    CloseAboutButton->setDefault(true);
    connect(CloseAboutButton, &QPushButton::clicked, this, &AboutWindow::CloseAboutButton_Action);

    Logo = new QLabel(this);
    Logo->setObjectName(QStringLiteral("Logo"));
    Logo->setGeometry(113, 20, 64, 64);
    Logo->setFocusPolicy(Qt::NoFocus);
    Logo->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    Logo->setPixmap(logo64()); // no picture leaves the area empty

    // The placeholder is replaced by BuildDateText_Open during construction.
    BuildDateText = centredText(QStringLiteral("BuildDateText"), QStringLiteral("Untitled"),
                                QRect(20, 147, 260, 20), this);
}

void AboutWindow::StaticText2_Open() {
    // For example, short version "2.1" and non-release version 7 give "2.1 (7)".
    StaticText2->setText(tq::ShortVersion() + QStringLiteral(" (") +
                         QString::number(tq::NonReleaseVersion()) + u')');
}

void AboutWindow::BuildDateText_Open() {
    // Shows only the date part, in the short format of the system locale.
    BuildDateText->setText(
        QLocale::system().toString(tq::BuildDate().date(), QLocale::ShortFormat));
}

void AboutWindow::CloseAboutButton_Action() {
    close();
}
