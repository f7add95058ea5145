/*
 * A fixed-size dialog with one check box for the UpdateCheck preference and an OK/Cancel control.
 * The box is filled from the preferences on the first show; OK writes it back and closes, Cancel
 * just closes. Because of WA_DeleteOnClose, closing deletes the window, so Default makes a new one
 * afterwards.
 */
#include "PreferencesWindow.h"

#include "shell/OKCancelControl.h"

#include <QCheckBox>
#include <QPointer>

namespace {

const QString kUpdateCheck = QStringLiteral("UpdateCheck");

// A QPointer turns null when the window it tracks is deleted, which is how Default notices that
// the last one has closed.
QPointer<PreferencesWindow>& defaultInstance() {
    static QPointer<PreferencesWindow> window;
    return window;
}

} // namespace

PreferencesWindow::PreferencesWindow(const tq::settings::Dictionary& preferences, QWidget* parent)
    : QDialog(parent), mPreferences(preferences) {
    Layout();
    CreateControls();
}

PreferencesWindow* PreferencesWindow::Default(const tq::settings::Dictionary& preferences) {
    QPointer<PreferencesWindow>& window = defaultInstance();
    // Made without a parent, so it is a top-level window of its own.
    if (!window)
        window = new PreferencesWindow(preferences);
    return window;
}

void PreferencesWindow::ShowModal() {
    exec(); // deletes the window on its way out (WA_DeleteOnClose)
}

void PreferencesWindow::Layout() {
    setWindowTitle(QStringLiteral("Preferences"));
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowCloseButtonHint | Qt::WindowMinimizeButtonHint);
    // Not resizable, so the controls' anchors never come into play.
    setFixedSize(415, 106);
    setAttribute(Qt::WA_DeleteOnClose);
}

void PreferencesWindow::CreateControls() {
    CreateControls0();
}

void PreferencesWindow::CreateControls0() {
    UpdateCheck = new QCheckBox(QStringLiteral("Check for updates when Tablequay starts"), this);
    UpdateCheck->setObjectName(kUpdateCheck);
    UpdateCheck->setGeometry(20, 14, 375, 20);
    UpdateCheck->setChecked(false);

    OKCancelControl1 = new OKCancelControl(this);
    OKCancelControl1->setObjectName(QStringLiteral("OKCancelControl1"));
    OKCancelControl1->setGeometry(204, 52, 212, 54);
    OKCancelControl1->ActionButtonText = QStringLiteral("OK");
    OKCancelControl1->CancelButtonText = QStringLiteral("Cancel");

    connect(OKCancelControl1, &OKCancelControl::CancelAction, this,
            &PreferencesWindow::OKCancelControl1_CancelAction);
    connect(OKCancelControl1, &OKCancelControl::OKAction, this,
            &PreferencesWindow::OKCancelControl1_OKAction);
}

void PreferencesWindow::showEvent(QShowEvent* event) {
    // Read on the first show rather than in the constructor, and only once, so showing the same
    // window again keeps what the user has ticked.
    if (!mOpened) {
        mOpened = true;
        Event_Open();
    }
    QDialog::showEvent(event);
}

void PreferencesWindow::Event_Open() {
    // A missing key reads as false, unchecked.
    UpdateCheck->setChecked(mPreferences.Lookup(kUpdateCheck, false).BooleanValue());
}

void PreferencesWindow::OKCancelControl1_OKAction() {
    // Always written, also when unchanged, so the key is in the file from now on.
    mPreferences.SetValue(kUpdateCheck, UpdateCheck->isChecked());
    close();
}

void PreferencesWindow::OKCancelControl1_CancelAction() {
    close();
}
