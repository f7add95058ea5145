#pragma once
// The about box: logo, product name, version, build date and copyright line.
#include <QDialog>
#include <QPointer>

class QLabel;
class QPushButton;

class AboutWindow : public QDialog {
    Q_OBJECT
public:
    explicit AboutWindow(QWidget* parent = nullptr);

    // The default instance, created on the first request; closing it releases it, so the
    // next request builds a fresh one.
    static AboutWindow* Default();
    // Shows the window modally and returns when it closes.
    void ShowModal();

protected:
    void keyPressEvent(QKeyEvent* event) override;

private slots:
    void CloseAboutButton_Action();

private:
    void Layout();
    void CreateControls();
    void CreateControls0();
    void StaticText2_Open();
    void BuildDateText_Open();

    QLabel* StaticText1 = nullptr;
    QLabel* StaticText2 = nullptr;
    QLabel* StaticText4 = nullptr;
    QPushButton* CloseAboutButton = nullptr;
    QLabel* Logo = nullptr;
    QLabel* BuildDateText = nullptr;
};
