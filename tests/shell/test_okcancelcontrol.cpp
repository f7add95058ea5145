/*
 * Tests OKCancelControl placed in a QDialog the way its host windows place it: which caption each
 * button shows after the first showing, which signal the dialog's Return, Enter and Escape keys
 * and the two button clicks raise, and when Open runs relative to applying the captions. Each case
 * builds a fresh Host, may set ActionButtonText or CancelButtonText, shows the dialog through
 * Host::open and watches OKAction and CancelAction with signal spies. The control reports only
 * through these signals and leaves the dialog open. Until the control itself has opened, the
 * dialog's keys raise nothing.
 */
#include "shell/OKCancelControl.h"

#include <QDialog>
#include <QPushButton>
#include <QSignalSpy>
#include <QtTest>

namespace {

// A dialog hosting the control as its OKCancelControl1, as the settings and update windows do.
struct Host {
    QDialog dialog;
    // Initialised after dialog because members are built in declaration order; the dialog is the
    // control's parent, so it deletes the control when the Host goes away.
    OKCancelControl* control = new OKCancelControl(&dialog);
    Host() {
        dialog.resize(300, 100);
        control->setObjectName(QStringLiteral("OKCancelControl1"));
        control->move(80, 40);
    }
    bool open() {
        dialog.show();
        dialog.activateWindow();
        // Returns false if the dialog never becomes the active window. The key cases need an
        // active window so that the keys sent to the dialog reach it.
        return QTest::qWaitForWindowActive(&dialog);
    }
};

} // namespace

class TestOKCancelControl : public QObject {
    Q_OBJECT
private slots:
    // A null QString in the action or cancel column means the property is left unset, so the
    // "defaults" row checks the captions the control picks by itself.
    void captionsAndRolesAfterOpening_data() {
        QTest::addColumn<QString>("action");
        QTest::addColumn<QString>("cancel");
        QTest::addColumn<QString>("shownAction");
        QTest::addColumn<QString>("shownCancel");
        QTest::newRow("defaults") << QString() << QString() << "OK"
                                  << "Cancel";
        QTest::newRow("update window") << "Download"
                                       << "Cancel"
                                       << "Download"
                                       << "Cancel";
        QTest::newRow("preferences window") << "OK"
                                            << "Cancel"
                                            << "OK"
                                            << "Cancel";
    }
    void captionsAndRolesAfterOpening() {
        QFETCH(QString, action);
        QFETCH(QString, cancel);
        QFETCH(QString, shownAction);
        QFETCH(QString, shownCancel);
        Host host;
        // Checked before the dialog is shown, so this is the size the control has from
        // construction.
        QCOMPARE(host.control->size(), QSize(212, 54));
        // isNull rather than isEmpty: only the null QString() of the "defaults" row skips the
        // assignment.
        if (!action.isNull())
            host.control->ActionButtonText = action;
        if (!cancel.isNull())
            host.control->CancelButtonText = cancel;
        QVERIFY(host.open());
        QVERIFY(host.control->IsOpen());
        QCOMPARE(host.control->RightButton->text(), shownAction);
        QCOMPARE(host.control->LeftButton->text(), shownCancel);
        QVERIFY(host.control->RightButton->isDefault());
        QVERIFY(!host.control->LeftButton->isDefault());
        QVERIFY(host.control->LeftButton->x() < host.control->RightButton->x());
        // The layout adds up to the control's size: 20 margin + 80 button + 12 gap = 112 for the
        // right button, then 112 + 80 + 20 = 212 wide; 14 + 20 + 20 = 54 high.
        QCOMPARE(host.control->LeftButton->geometry(), QRect(20, 14, 80, 20));
        QCOMPARE(host.control->RightButton->geometry(), QRect(112, 14, 80, 20));
    }

    void keysAndClicksRaiseTheirEvents_data() {
        QTest::addColumn<int>("key");
        QTest::addColumn<bool>("ok");
        // Return and Enter both act as the default key and raise OKAction; Escape raises
        // CancelAction.
        QTest::newRow("Return") << int(Qt::Key_Return) << true;
        QTest::newRow("Enter") << int(Qt::Key_Enter) << true;
        QTest::newRow("Escape") << int(Qt::Key_Escape) << false;
    }
    void keysAndClicksRaiseTheirEvents() {
        QFETCH(int, key);
        QFETCH(bool, ok);
        Host host;
        host.control->ActionButtonText = QStringLiteral("Download");
        QSignalSpy okSpy(host.control, &OKCancelControl::OKAction);
        QSignalSpy cancelSpy(host.control, &OKCancelControl::CancelAction);
        QVERIFY(host.open());
        // The key goes to the dialog, not to a button, so it takes the dialog's default-button and
        // Escape handling.
        QTest::keyClick(&host.dialog, Qt::Key(key));
        QCOMPARE(okSpy.count(), ok ? 1 : 0);
        QCOMPARE(cancelSpy.count(), ok ? 0 : 1);
        // Reporting is all the control does: the dialog is still open.
        QVERIFY(host.dialog.isVisible());
        // result() is still at its initial 0, so neither the key nor the control set a result on
        // the dialog.
        QCOMPARE(host.dialog.result(), 0);

        // Each click adds one to its own spy, so the counts become the key's count plus one; for
        // Return, OK goes 1 to 2 and Cancel 0 to 1.
        QTest::mouseClick(host.control->RightButton, Qt::LeftButton);
        QTest::mouseClick(host.control->LeftButton, Qt::LeftButton);
        QCOMPARE(okSpy.count(), ok ? 2 : 1);
        QCOMPARE(cancelSpy.count(), ok ? 1 : 2);
        QVERIFY(host.dialog.isVisible());
    }

    // Open fires during the first showing, before the captions are applied, so captions set in its
    // handler are the ones shown.
    void openHandlerRunsBeforeCaptionsAreApplied() {
        Host host;
        QStringList seen;
        connect(host.control, &OKCancelControl::Open, host.control, [&] {
            seen << host.control->RightButton->text();
            host.control->ActionButtonText = QStringLiteral("Download");
            host.control->CancelButtonText = QStringLiteral("Later");
        });
        QVERIFY(host.open());
        // RightButton still shows its design caption while Open runs, before ActionButtonText
        // replaces it.
        QCOMPARE(seen, QStringList{QStringLiteral("Cancel")}); // still the design caption
        QCOMPARE(host.control->RightButton->text(), QStringLiteral("Download"));
        QCOMPARE(host.control->LeftButton->text(), QStringLiteral("Later"));
        // Shown again: Open does not run a second time.
        host.dialog.hide();
        // Changed after the first opening; the second showing neither applies it nor raises Open.
        host.control->ActionButtonText = QStringLiteral("Again");
        QVERIFY(host.open());
        QCOMPARE(seen.size(), 1);
        QCOMPARE(host.control->RightButton->text(), QStringLiteral("Download"));
    }

    // Until the control opens, the default and cancel keys of the dialog that holds it raise
    // nothing (here the control stays hidden in its open dialog, so it never opens).
    void keysDoNothingBeforeOpening_data() {
        QTest::addColumn<int>("key");
        QTest::newRow("Return") << int(Qt::Key_Return);
        QTest::newRow("Enter") << int(Qt::Key_Enter);
        QTest::newRow("Escape") << int(Qt::Key_Escape);
    }
    void keysDoNothingBeforeOpening() {
        QFETCH(int, key);
        Host host;
        // A hidden control in a shown dialog never opens, so IsOpen stays false below.
        host.control->hide();
        QSignalSpy okSpy(host.control, &OKCancelControl::OKAction);
        QSignalSpy cancelSpy(host.control, &OKCancelControl::CancelAction);
        QVERIFY(host.open());
        QVERIFY(!host.control->IsOpen());
        QTest::keyClick(&host.dialog, Qt::Key(key));
        QCOMPARE(okSpy.count(), 0);
        QCOMPARE(cancelSpy.count(), 0);
        // Once it opens, the same key acts (the dialog's own Escape may have closed it).
        host.control->show();
        QVERIFY(host.open());
        QVERIFY(host.control->IsOpen());
        QTest::keyClick(&host.dialog, Qt::Key(key));
        // Exactly one of the two signals fires, whichever the key calls for.
        QCOMPARE(okSpy.count() + cancelSpy.count(), 1);
    }
};

// Provides main, creating the application object and running every private slot in declaration
// order.
QTEST_MAIN(TestOKCancelControl)
#include "test_okcancelcontrol.moc"
