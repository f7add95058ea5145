/*
 * Keeps one set of named menus for the whole application and shares them with every window's menu
 * bar. Each item's enabled state is rebuilt by an enabling pass, run before a menu opens and
 * before a matching shortcut is matched. The pass resets items to their auto-enable flag, then
 * runs the front window's enable handler, then lets a focused text control set the edit commands.
 * A triggered item goes to Dispatch, which tries the focused text control, then the front window's
 * handlers, then the application handlers, and finally the built-in commands. A window's handlers
 * are dropped when it is destroyed.
 */
#include "MainMenu.h"

#include "platform/system/System.h"

#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QTextEdit>

namespace {

// Property set on every item and separator. It holds the enabled state that each enabling pass
// first restores the item to.
constexpr const char* kAutoEnable = "AutoEnable";

// These five commands go straight to a focused text control, both in Dispatch and in the enabling
// pass.
bool IsEditCommand(const QString& name) {
    static const QStringList names = {QStringLiteral("EditCut"), QStringLiteral("EditCopy"),
                                      QStringLiteral("EditPaste"), QStringLiteral("EditClear"),
                                      QStringLiteral("EditSelectAll")};
    return names.contains(name);
}

// The text control that has the keyboard focus, or null.
QWidget* FocusedText() {
    // Only the three Qt text control classes count. Any other focus widget, or no focus at all,
    // gives null.
    QWidget* focus = QApplication::focusWidget();
    if (qobject_cast<QLineEdit*>(focus) || qobject_cast<QPlainTextEdit*>(focus) ||
        qobject_cast<QTextEdit*>(focus))
        return focus;
    return nullptr;
}

// A widget of none of the three classes counts as read-only.
bool IsReadOnly(QWidget* text) {
    if (auto* line = qobject_cast<QLineEdit*>(text))
        return line->isReadOnly();
    if (auto* plain = qobject_cast<QPlainTextEdit*>(text))
        return plain->isReadOnly();
    if (auto* rich = qobject_cast<QTextEdit*>(text))
        return rich->isReadOnly();
    return true;
}

// QLineEdit::del removes the selection or, when nothing is selected, the character to the right of
// the cursor.
void RemoveSelectedText(QLineEdit* line) {
    line->del();
}
// The cursor returned is a copy that works on the control's document, so removing through it
// changes the text. Nothing happens when there is no selection.
template <typename TextArea> void RemoveSelectedText(TextArea* text) {
    text->textCursor().removeSelectedText();
}

} // namespace

MainMenu* MainMenu::Instance() {
    // Lives until the process ends: every window's menu bar shows its menus.
    static MainMenu* instance = new MainMenu();
    return instance;
}

// A filter on the application sees the events of every object. eventFilter needs this to catch
// ShortcutOverride whatever widget has the focus.
MainMenu::MainMenu() {
    Constructor();
    qApp->installEventFilter(this);
}

// The order of these calls is the order of mMenus, and so the order of the menus in every bar.
void MainMenu::Constructor() {
    FileMenu();
    EditMenu();
    DatabaseMenu();
    HelpMenu();
}

void MainMenu::FileMenu() {
    AppendMenu(QStringLiteral("FileMenu"), QStringLiteral("&File"));
    const QString m = QStringLiteral("FileMenu");
    AppendItem(m, QStringLiteral("FileNewWindow"), QStringLiteral("&New Window"), "Cmd+W", true);
    AppendSeparator(m, QStringLiteral("UntitledSeparator1"));
    AppendItem(m, QStringLiteral("FileCheckforUpdates"), QStringLiteral("Check for Updates..."), "",
               true);
    AppendItem(m, QStringLiteral("FileQuit"), QStringLiteral("&Quit"), "Cmd+Q", true, Kind::Quit);
}

void MainMenu::EditMenu() {
    AppendMenu(QStringLiteral("EditMenu"), QStringLiteral("&Edit"));
    const QString m = QStringLiteral("EditMenu");
    AppendItem(m, QStringLiteral("EditCut"), QStringLiteral("Cu&t"), "Cmd+X", true);
    AppendItem(m, QStringLiteral("EditCopy"), QStringLiteral("&Copy"), "Cmd+C", true);
    AppendItem(m, QStringLiteral("EditPaste"), QStringLiteral("&Paste"), "Cmd+V", true);
    AppendItem(m, QStringLiteral("EditClear"), QStringLiteral("&Delete"), "", true);
    AppendSeparator(m, QStringLiteral("UntitledMenu0"));
    // Select All is not auto-enabled, so each pass disables it unless the front window's enable
    // handler or a focused text control turns it on.
    AppendItem(m, QStringLiteral("EditSelectAll"), QStringLiteral("Select &All"), "Cmd+A", false);
    AppendItem(m, QStringLiteral("EditPreferences"), QStringLiteral("&Preferences..."), "", true,
               Kind::Prefs);
}

void MainMenu::DatabaseMenu() {
    AppendMenu(QStringLiteral("DatabaseMenu"), QStringLiteral("&Database"));
    const QString m = QStringLiteral("DatabaseMenu");
    AppendItem(m, QStringLiteral("DatabaseSelectODBCDatabase"),
               QStringLiteral("Select &Source ODBC Database..."), "Cmd+O", true);
    AppendItem(m, QStringLiteral("DatabaseSelectSQLiteDatabase"),
               QStringLiteral("Select &Destination SQLite Database..."), "Cmd+S", true);
    AppendSeparator(m, QStringLiteral("UntitledSeparator"));
    AppendItem(m, QStringLiteral("DatabaseMigrate"), QStringLiteral("&Migrate"), "Cmd+R", true);
}

void MainMenu::HelpMenu() {
    AppendMenu(QStringLiteral("HelpMenu"), QStringLiteral("&Help"));
    const QString m = QStringLiteral("HelpMenu");
    AppendItem(m, QStringLiteral("HelpSQLiteHomePage"), QStringLiteral("&SQLite Home Page"), "",
               true);
    AppendItem(m, QStringLiteral("HelpBrackwaterSoftware"), QStringLiteral("&Brackwater Software"),
               "", true);
    AppendItem(m, QStringLiteral("HelpContactSupport"), QStringLiteral("&Contact Support"), "",
               true);
    AppendSeparator(m, QStringLiteral("UntitledSeparator0"));
    AppendItem(m, QStringLiteral("HelpAboutTablequay"), QStringLiteral("&About Tablequay"), "",
               true, Kind::About);
}

// The menu has no parent and is held in mMenus. Its menu action takes the same name, so Item finds
// the menu itself by that name.
void MainMenu::AppendMenu(const QString& name, const QString& text) {
    auto* menu = new QMenu(text);
    menu->setObjectName(name);
    menu->menuAction()->setObjectName(name);
    connect(menu, &QMenu::aboutToShow, this, &MainMenu::RunEnablingPass);
    mMenus.append(menu);
}

// menuName must name a menu already added by AppendMenu, since Child looks it up among mMenus.
void MainMenu::AppendItem(const QString& menuName, const QString& name, const QString& text,
                          const char* shortcut, bool autoEnable, Kind kind) {
    QMenu* menu = Child(menuName);
    auto* item = new QAction(text, menu);
    item->setObjectName(name);
    item->setProperty(kAutoEnable, autoEnable);
    // The item starts in the same state each enabling pass restores.
    item->setEnabled(autoEnable);
    // "Cmd" is the platform's command modifier, which Qt spells Ctrl (Command on macOS).
    QString keys = QString::fromLatin1(shortcut);
    // For example, "Cmd+Q" becomes "Ctrl+Q". An empty string gives an empty sequence, which means
    // no shortcut.
    keys.replace(QStringLiteral("Cmd+"), QStringLiteral("Ctrl+"));
    item->setShortcut(QKeySequence(keys, QKeySequence::PortableText));
    // On macOS, Qt uses these roles to move the item into the application menu.
    switch (kind) {
    case Kind::Plain:
        item->setMenuRole(QAction::NoRole);
        break;
    case Kind::Prefs:
        item->setMenuRole(QAction::PreferencesRole);
        break;
    case Kind::About:
        item->setMenuRole(QAction::AboutRole);
        break;
    case Kind::Quit:
        item->setMenuRole(QAction::QuitRole);
        break;
    }
    // The name is captured by value. Dispatch's result is dropped here.
    connect(item, &QAction::triggered, this, [this, name] { Dispatch(name); });
    menu->addAction(item);
}

void MainMenu::AppendSeparator(const QString& menuName, const QString& name) {
    QMenu* menu = Child(menuName);
    // A line only: a separator with a caption has the caption drawn beside its line.
    auto* item = new QAction(menu);
    item->setObjectName(name);
    item->setSeparator(true);
    // The enabling pass skips separators, so this flag is never read there.
    item->setProperty(kAutoEnable, true);
    menu->addAction(item);
}

QMenu* MainMenu::Child(const QString& menuName) const {
    for (QMenu* menu : mMenus)
        if (menu->objectName() == menuName)
            return menu;
    return nullptr;
}

// Menus are searched in order, and a menu's own name is checked before its items. The first match
// wins, and null means no match.
QAction* MainMenu::Item(const QString& itemName) const {
    for (QMenu* menu : mMenus) {
        if (menu->objectName() == itemName)
            return menu->menuAction();
        for (QAction* item : menu->actions())
            if (item->objectName() == itemName)
                return item;
    }
    return nullptr;
}

bool MainMenu::AutoEnable(const QAction* item) {
    return item->property(kAutoEnable).toBool();
}

void MainMenu::InstallIn(QMenuBar* bar) {
    // The menus are shared, not copied: an item's caption or state is the same in every
    // window, and every look-up by name finds the one item.
    for (QMenu* menu : mMenus)
        bar->addMenu(menu);
}

void MainMenu::AddAppHandler(const QString& name, Handler handler) {
    mAppHandlers.insert(name, std::move(handler));
}

// destroyed is connected only for a window that has no handler of either kind yet, so ForgetWindow
// is connected once per window.
void MainMenu::AddWindowHandler(QWidget* window, const QString& name, Handler handler) {
    if (!mWindowHandlers.contains(window) && !mEnableHandlers.contains(window))
        connect(window, &QObject::destroyed, this, &MainMenu::ForgetWindow);
    mWindowHandlers[window].insert(name, std::move(handler));
}

void MainMenu::SetEnableMenuItemsHandler(QWidget* window, std::function<void()> handler) {
    if (!mWindowHandlers.contains(window) && !mEnableHandlers.contains(window))
        connect(window, &QObject::destroyed, this, &MainMenu::ForgetWindow);
    mEnableHandlers.insert(window, std::move(handler));
}

// Removes by pointer value from both maps. A later window at the same address starts with no
// handlers.
void MainMenu::ForgetWindow(QObject* window) {
    mWindowHandlers.remove(window);
    mEnableHandlers.remove(window);
}

// May be null, or a window that has no handlers. Then only the application handlers and the
// built-in commands are tried.
QWidget* MainMenu::FrontWindow() {
    return QApplication::activeWindow();
}

// Order matters: each step may override the one before it. This covers the reset to auto-enable,
// the window's handler, and the focused text control.
void MainMenu::RunEnablingPass() {
    for (QMenu* menu : mMenus)
        for (QAction* item : menu->actions())
            if (!item->isSeparator())
                item->setEnabled(AutoEnable(item));
    const auto handler = mEnableHandlers.constFind(FrontWindow());
    if (handler != mEnableHandlers.constEnd() && *handler)
        (*handler)();
    // The standard edit commands follow the focused text control, whatever the window said:
    // Select All selects its text, and a read-only text can be copied but not changed.
    if (QWidget* text = FocusedText()) {
        const bool editable = !IsReadOnly(text);
        Item(QStringLiteral("EditCut"))->setEnabled(editable);
        Item(QStringLiteral("EditCopy"))->setEnabled(true);
        Item(QStringLiteral("EditPaste"))->setEnabled(editable);
        Item(QStringLiteral("EditClear"))->setEnabled(editable);
        QAction* selectAll = Item(QStringLiteral("EditSelectAll"));
        // The caption goes back to its default, whatever the window's enable handler left it as.
        selectAll->setText(QStringLiteral("Select &All"));
        selectAll->setEnabled(true);
    }
}

// Returns true once some step handles the command. A handler that returns false lets the search go
// on. A focused text control always ends the search for an edit command, because RunEditCommand
// returns true.
bool MainMenu::Dispatch(const QString& name) {
    // The focused text control takes the standard edit commands before any window does.
    if (QWidget* text = FocusedText(); text && IsEditCommand(name))
        return RunEditCommand(text, name);
    if (QWidget* front = FrontWindow()) {
        const auto handlers = mWindowHandlers.constFind(front);
        if (handlers != mWindowHandlers.constEnd()) {
            const auto handler = handlers->constFind(name);
            if (handler != handlers->constEnd() && *handler && (*handler)())
                return true;
        }
    }
    const auto handler = mAppHandlers.constFind(name);
    if (handler != mAppHandlers.constEnd() && *handler && (*handler)())
        return true;
    return RunStandardCommand(name);
}

// Only FileQuit has a built-in action. Any other name that is still unhandled returns false.
bool MainMenu::RunStandardCommand(const QString& name) {
    if (name == QLatin1String("FileQuit")) {
        tq::sys::Quit();
        return true;
    }
    return false;
}

// Returns true even when the command is ignored on a read-only text, so Dispatch never passes it
// on to a window.
bool MainMenu::RunEditCommand(QWidget* text, const QString& name) {
    const bool editable = !IsReadOnly(text);
    auto run = [&](auto* control) {
        if (name == QLatin1String("EditCopy"))
            control->copy();
        else if (name == QLatin1String("EditSelectAll"))
            control->selectAll();
        // The enabling pass disables the changes to a read-only text; a stray one does nothing.
        else if (editable && name == QLatin1String("EditCut"))
            control->cut();
        else if (editable && name == QLatin1String("EditPaste"))
            control->paste();
        else if (editable && name == QLatin1String("EditClear"))
            RemoveSelectedText(control);
    };
    if (auto* line = qobject_cast<QLineEdit*>(text))
        run(line);
    else if (auto* plain = qobject_cast<QPlainTextEdit*>(text))
        run(plain);
    else if (auto* rich = qobject_cast<QTextEdit*>(text))
        run(rich);
    return true;
}

bool MainMenu::eventFilter(QObject* watched, QEvent* event) {
    // A shortcut is looked up only after the focus object has been offered it: run the pass
    // then, so that the item's enabled state is current when the shortcut is matched.
    if (event->type() == QEvent::ShortcutOverride) {
        // The static cast holds because Qt delivers ShortcutOverride as a QKeyEvent.
        const auto* key = static_cast<QKeyEvent*>(event);
        // The pressed key with its modifiers is compared with each item's primary shortcut.
        const QKeySequence pressed(key->keyCombination());
        for (QMenu* menu : mMenus)
            for (QAction* item : menu->actions())
                if (!item->shortcut().isEmpty() && item->shortcut() == pressed) {
                    // The pass runs at most once per event. The event is not consumed, so normal
                    // shortcut matching still follows.
                    RunEnablingPass();
                    return QObject::eventFilter(watched, event);
                }
    }
    return QObject::eventFilter(watched, event);
}
