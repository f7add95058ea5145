#pragma once
// A pair of push buttons that dialogs embed as one control: cancel on the left, the action
// (and default) button on the right. It only reports which button was pressed; the host
// decides what that means.
#include <QString>
#include <QWidget>

class QPushButton;
class QShortcut;

class OKCancelControl : public QWidget {
    Q_OBJECT
public:
    explicit OKCancelControl(QWidget* parent = nullptr);

    // Captions applied when the control opens (its first show). Set them before that, or in
    // a handler of Open; a later change is not shown.
    QString ActionButtonText = QStringLiteral("OK");
    QString CancelButtonText = QStringLiteral("Cancel");

    QPushButton* RightButton = nullptr;
    QPushButton* LeftButton = nullptr;

    // True once Event_Open has run.
    bool IsOpen() const { return mOpened; }

signals:
    void CancelAction();
    void OKAction();
    // Raised once, just before the captions and roles are applied.
    void Open();

protected:
    void showEvent(QShowEvent* event) override;

private slots:
    void RightButton_Action();
    void LeftButton_Action();

private:
    void Layout();
    void CreateControls();
    void CreateControls0();
    void Event_Open();

    QShortcut* mReturnKey = nullptr;
    QShortcut* mEnterKey = nullptr;
    QShortcut* mEscapeKey = nullptr;
    bool mOpened = false;
};
