#include "OKCancelControl.h"

#include <QPushButton>
#include <QShortcut>

OKCancelControl::OKCancelControl(QWidget* parent) : QWidget(parent) {
    Layout();
    CreateControls();
}

void OKCancelControl::Layout() {
    resize(212, 54);
    setMinimumSize(212, 54);
    setFocusPolicy(Qt::NoFocus);
}

void OKCancelControl::CreateControls() {
    CreateControls0();
}

void OKCancelControl::CreateControls0() {
    // Until the control opens, the buttons carry their design captions and roles; Event_Open
    // swaps them so that cancel ends up on the left.
    RightButton = new QPushButton(QStringLiteral("Cancel"), this);
    RightButton->setObjectName(QStringLiteral("RightButton"));
    RightButton->setGeometry(112, 14, 80, 20);
    RightButton->setDefault(false);
    connect(RightButton, &QPushButton::clicked, this, &OKCancelControl::RightButton_Action);

    LeftButton = new QPushButton(QStringLiteral("OK"), this);
    LeftButton->setObjectName(QStringLiteral("LeftButton"));
    LeftButton->setGeometry(20, 14, 80, 20);
    LeftButton->setDefault(true);
    connect(LeftButton, &QPushButton::clicked, this, &OKCancelControl::LeftButton_Action);

    setTabOrder(RightButton, LeftButton);

    // The default and cancel keys work in any host window, dialog or not, and reach the
    // buttons before a dialog's own Escape handling could close it behind the host's back.
    auto windowKey = [this](const QKeySequence& key) {
        auto* s = new QShortcut(key, this);
        s->setContext(Qt::WindowShortcut);
        s->setEnabled(false);
        return s;
    };
    mReturnKey = windowKey(QKeySequence(Qt::Key_Return));
    mEnterKey = windowKey(QKeySequence(Qt::Key_Enter));
    mEscapeKey = windowKey(QKeySequence(Qt::Key_Escape));
    connect(mReturnKey, &QShortcut::activated, RightButton, &QPushButton::click);
    connect(mEnterKey, &QShortcut::activated, RightButton, &QPushButton::click);
    connect(mEscapeKey, &QShortcut::activated, LeftButton, &QPushButton::click);
}

void OKCancelControl::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (!mOpened)
        Event_Open();
}

void OKCancelControl::Event_Open() {
    mOpened = true;
    emit Open();
    LeftButton->setText(CancelButtonText);
    LeftButton->setDefault(false);
    RightButton->setText(ActionButtonText);
    RightButton->setDefault(true);
    mReturnKey->setEnabled(true);
    mEnterKey->setEnabled(true);
    mEscapeKey->setEnabled(true);
}

void OKCancelControl::RightButton_Action() {
    emit OKAction();
}

void OKCancelControl::LeftButton_Action() {
    emit CancelAction();
}
