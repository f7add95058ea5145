#include "AboutWindow.h"

#include "BuildInfo.h"
#include "BuildSettings.h"
#include "Pictures.h"

#include <QKeyEvent>
#include <QLabel>
#include <QLocale>
#include <QPushButton>

namespace {

QLabel* centredText(const QString& name, const QString& text, const QRect& geometry,
                    QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setObjectName(name);
    label->setTextFormat(Qt::PlainText);
    label->setGeometry(geometry);
    label->setAlignment(Qt::AlignHCenter | Qt::AlignVCenter);
    return label;
}

// The about box's text sizes are pixels, as its layout is: a point is a third larger at the
// usual 96 dots per inch, which cuts the copyright line off at both ends.
void setTextSize(QWidget* w, int pixels) {
    QFont f = w->font();
    f.setPixelSize(pixels);
    w->setFont(f);
}

} // namespace

AboutWindow::AboutWindow(QWidget* parent) : QDialog(parent) {
    Layout();
    CreateControls();
    StaticText2_Open();
    BuildDateText_Open();
}

AboutWindow* AboutWindow::Default() {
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
    setTextSize(StaticText1, 16);

    StaticText2 = centredText(QStringLiteral("StaticText2"), QStringLiteral("Version"),
                              QRect(20, 120, 260, 20), this);

    StaticText4 = centredText(QStringLiteral("StaticText4"), QString::fromUtf8(TQ_COPYRIGHT),
                              QRect(3, 173, 290, 29), this);
    setTextSize(StaticText4, 10);
    // The line is one line where the system font lets it fit; with a wider font (DejaVu Sans
    // needs 299 of the 290 pixels for the default line) it takes the second line its 29
    // pixels have room for, rather than losing both ends.
    StaticText4->setWordWrap(true);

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

    BuildDateText = centredText(QStringLiteral("BuildDateText"), QStringLiteral("Untitled"),
                                QRect(20, 147, 260, 20), this);
}

void AboutWindow::StaticText2_Open() {
    StaticText2->setText(tq::ShortVersion() + QStringLiteral(" (") +
                         QString::number(tq::NonReleaseVersion()) + u')');
}

void AboutWindow::BuildDateText_Open() {
    BuildDateText->setText(
        QLocale::system().toString(tq::BuildDate().date(), QLocale::ShortFormat));
}

void AboutWindow::keyPressEvent(QKeyEvent* event) {
    // OK is the default button and there is no cancel button: Escape closes nothing.
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

void AboutWindow::CloseAboutButton_Action() {
    close();
}
