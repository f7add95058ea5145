// The preferences window under the offscreen platform: what it shows, what OK, Cancel and
// the close box leave in the preferences, and its default instance.
#include "../settings/SettingsDescribe.h"
#include "preferences/PreferencesWindow.h"
#include "shell/OKCancelControl.h"

#include <QApplication>
#include <QCheckBox>
#include <QPushButton>
#include <QTimer>
#include <QtTest>

using namespace tq::settings;
using tq::settings::test::Describe;

namespace {

// Builds the stored preferences for a row: a Nil argument leaves the dictionary empty, so the
// absent row starts with no UpdateCheck key at all, while Prefs(true) gives one entry holding
// Boolean true.
Dictionary Prefs(const Variant& updateCheck) {
    Dictionary d;
    if (!updateCheck.IsNil())
        d.SetValue("UpdateCheck", updateCheck);
    return d;
}

// Shows the default instance without blocking, as the modal command would.
PreferencesWindow* Open(const Dictionary& prefs) {
    // The tests rely on Default handing back the same window on each call until that window is
    // closed, which is how cleanup and defaultInstanceLastsUntilClosed reach it through Default
    // alone.
    PreferencesWindow* w = PreferencesWindow::Default(prefs);
    w->show();
    return w;
}

} // namespace

class TestPreferencesWindow : public QObject {
    Q_OBJECT
private slots:
    // Deleting whatever Default returns after each function gives the next test a window built
    // from its own preferences, not one left open by an earlier row with its checkbox state.
    void cleanup() {
        // No window outlives its test.
        if (QWidget* w = PreferencesWindow::Default(Dictionary()))
            delete w;
    }

    void layout() {
        QPointer<PreferencesWindow> w = Open(Dictionary());
        QCOMPARE(w->windowTitle(), QStringLiteral("Preferences"));
        QCOMPARE(w->size(), QSize(415, 106));
        QCOMPARE(w->minimumSize(), w->maximumSize()); // not resizable
        QVERIFY(!(w->windowFlags() & Qt::WindowMaximizeButtonHint));
        QCOMPARE(w->UpdateCheck->objectName(), QStringLiteral("UpdateCheck"));
        QCOMPARE(w->UpdateCheck->geometry(), QRect(20, 14, 375, 20));
        QCOMPARE(w->UpdateCheck->text(), QStringLiteral("Check for updates when Tablequay starts"));
        QCOMPARE(w->OKCancelControl1->objectName(), QStringLiteral("OKCancelControl1"));
        QCOMPARE(w->OKCancelControl1->geometry(), QRect(204, 52, 212, 54));
        QCOMPARE(w->OKCancelControl1->RightButton->text(), QStringLiteral("OK"));
        QCOMPARE(w->OKCancelControl1->LeftButton->text(), QStringLiteral("Cancel"));
        // A default OK button is what lets the Return key in the closing rows act as OK.
        QVERIFY(w->OKCancelControl1->RightButton->isDefault());
    }

    void showsTheStoredValue_data() {
        QTest::addColumn<Variant>("stored");
        QTest::addColumn<bool>("checked");
        // The checkbox follows the stored value, and an absent key shows unchecked.
        QTest::newRow("absent") << Variant() << false;
        QTest::newRow("true") << Variant(true) << true;
        QTest::newRow("false") << Variant(false) << false;
        // Only a hand-edited file holds these; the value is converted.
        QTest::newRow("text true") << Variant("True") << true;
        QTest::newRow("integer 0") << Variant(0) << false;
    }
    void showsTheStoredValue() {
        QFETCH(Variant, stored);
        QFETCH(bool, checked);
        PreferencesWindow* w = Open(Prefs(stored));
        QCOMPARE(w->UpdateCheck->isChecked(), checked);
    }

    void closing_data() {
        QTest::addColumn<Variant>("stored");
        QTest::addColumn<QString>("how");
        QTest::addColumn<QString>("after");
        // how lists the steps to run in order, separated by a comma and a space; after is the
        // Describe text of the preferences once the window is gone. In the Return row, for
        // example, the stored true is ticked to unchecked and OK stores Boolean(false).
        QTest::newRow("OK after ticking") << Variant() << "tick, OK"
                                          << "{String(UpdateCheck)=Boolean(true)}";
        // OK writes the checkbox as a Boolean whether or not it changed, so an untouched absent
        // key ends up stored as false.
        QTest::newRow("OK unchanged stores the absent key as false")
            << Variant() << "OK"
            << "{String(UpdateCheck)=Boolean(false)}";
        QTest::newRow("OK replaces a non-Boolean value") << Variant("True") << "OK"
                                                         << "{String(UpdateCheck)=Boolean(true)}";
        QTest::newRow("Return key is OK") << Variant(true) << "tick, Return"
                                          << "{String(UpdateCheck)=Boolean(false)}";
        // Cancel from an absent key leaves no key at all, not a false one.
        QTest::newRow("Cancel") << Variant() << "tick, Cancel"
                                << "{}";
        QTest::newRow("Escape key is Cancel") << Variant(true) << "tick, Escape"
                                              << "{String(UpdateCheck)=Boolean(true)}";
        // The close box acts like Cancel: the tick is discarded and the stored false stays.
        QTest::newRow("close box") << Variant(false) << "tick, close box"
                                   << "{String(UpdateCheck)=Boolean(false)}";
    }
    void closing() {
        QFETCH(Variant, stored);
        QFETCH(QString, how);
        QFETCH(QString, after);
        // prefs is const, yet the comparison after the steps sees the window's writes, so the
        // window must store into the same dictionary object the test holds, not into a copy.
        const Dictionary prefs = Prefs(stored);
        QPointer<PreferencesWindow> w = Open(prefs);
        // Key and mouse events reach the window reliably only once it is on screen, so the steps
        // wait for exposure first.
        QVERIFY(QTest::qWaitForWindowExposed(w));
        for (const QString& step : how.split(QStringLiteral(", "))) {
            // Each step maps to the button, key or close call it names; a close() that returns
            // false, because the window refused to close, fails the row there rather than at the
            // later checks.
            if (step == u"tick")
                w->UpdateCheck->click();
            else if (step == u"OK")
                QTest::mouseClick(w->OKCancelControl1->RightButton, Qt::LeftButton);
            else if (step == u"Cancel")
                QTest::mouseClick(w->OKCancelControl1->LeftButton, Qt::LeftButton);
            else if (step == u"Return")
                QTest::keyClick(w, Qt::Key_Return);
            else if (step == u"Escape")
                QTest::keyClick(w, Qt::Key_Escape);
            else if (step == u"close box")
                QVERIFY(w->close());
        }
        // The stored value is checked before waiting for the window to go; the QPointer turns null
        // once the window is deleted, and QTRY_VERIFY keeps processing events so a deferred
        // deletion can run.
        QCOMPARE(Describe(prefs), after);
        // Closed, and the default instance with it.
        QTRY_VERIFY(w.isNull());
    }

    void defaultInstanceLastsUntilClosed() {
        const Dictionary prefs;
        PreferencesWindow* first = Open(prefs);
        QCOMPARE(PreferencesWindow::Default(prefs), first);
        first->UpdateCheck->click();
        QTest::mouseClick(first->OKCancelControl1->RightButton, Qt::LeftButton);
        // QTRY_VERIFY polls while events run, since a new instance is handed out only after the
        // first window has finished closing.
        QTRY_VERIFY(PreferencesWindow::Default(prefs) != first);
        // The fresh window shows the value stored by the last OK.
        QVERIFY(Open(prefs)->UpdateCheck->isChecked());
    }

    void showModalReturnsWhenClosed() {
        const Dictionary prefs;
        // The zero-delay timer fires from inside the modal event loop that ShowModal runs, so the
        // lambda finds the window as the active modal widget and can tick and confirm it.
        QTimer::singleShot(0, [] {
            auto* w = qobject_cast<PreferencesWindow*>(QApplication::activeModalWidget());
            if (!w) { // end the modal loop without storing: the check below then fails
                PreferencesWindow::Default(Dictionary())->close();
                return;
            }
            w->UpdateCheck->click();
            // click() emits the button's clicked signal directly, so neither a mouse event nor an
            // exposed window is needed.
            w->OKCancelControl1->RightButton->click();
        });
        QPointer<PreferencesWindow> w = PreferencesWindow::Default(prefs);
        w->ShowModal();
        // No polling here: the window must already be deleted by the time ShowModal returns.
        QVERIFY(w.isNull());
        QCOMPARE(Describe(prefs), QStringLiteral("{String(UpdateCheck)=Boolean(true)}"));
    }
};

// QTEST_MAIN creates a QApplication, which the widgets in these tests need.
QTEST_MAIN(TestPreferencesWindow)
#include "test_preferenceswindow.moc"
