#pragma once
// The preferences window: one check box, "UpdateCheck", and OK/Cancel. It edits the
// application's preferences in memory only; they reach the file when the application quits.
#include "settings/Variant.h"

#include <QDialog>

class OKCancelControl;
class QCheckBox;

class PreferencesWindow : public QDialog {
    Q_OBJECT
public:
    // A window that edits preferences (the dictionary itself, shared, not a copy).
    explicit PreferencesWindow(const tq::settings::Dictionary& preferences,
                               QWidget* parent = nullptr);

    // The default instance: the window that exists, else a new one editing preferences. It
    // is gone once it closes, so the next request makes a fresh window that reads the
    // preferences again.
    static PreferencesWindow* Default(const tq::settings::Dictionary& preferences);
    // Shows the window modally and returns when it has closed (the window is gone then).
    void ShowModal();

    QCheckBox* UpdateCheck = nullptr;
    OKCancelControl* OKCancelControl1 = nullptr;

protected:
    void showEvent(QShowEvent* event) override;

private slots:
    void OKCancelControl1_CancelAction();
    void OKCancelControl1_OKAction();

private:
    void Layout();
    void CreateControls();
    void CreateControls0();
    void Event_Open();

    tq::settings::Dictionary mPreferences;
    bool mOpened = false;
};
