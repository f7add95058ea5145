#pragma once
// The one menu bar of the application: the File, Edit, Database and Help menus, shared by
// every window. Menus and items are found by name (their objectName). A chosen item goes to
// the handler that the front window bound for its name, else to the application's, else to
// the standard command (quit). The standard edit commands (cut, copy, paste, delete, select
// all) go to the focused text control first, when there is one.
//
// Before a menu opens and before an item's shortcut acts, the enabling pass runs: items with
// AutoEnable are enabled, the others disabled, then the front window's EnableMenuItems
// handler may enable more. An item the pass leaves disabled fires neither from its menu nor
// from its shortcut.
#include <QHash>
#include <QList>
#include <QObject>
#include <QString>
#include <functional>

class QAction;
class QMenu;
class QMenuBar;
class QWidget;

class MainMenu : public QObject {
    Q_OBJECT
public:
    using Handler = std::function<bool()>;

    // The shared instance, built on the first call.
    static MainMenu* Instance();

    // The menu of that name ("FileMenu", "EditMenu", "DatabaseMenu", "HelpMenu"), or null.
    QMenu* Child(const QString& menuName) const;
    // The item of that name in any of the menus, or null.
    QAction* Item(const QString& itemName) const;
    // The four menus, left to right.
    QList<QMenu*> Menus() const { return mMenus; }
    // Whether the enabling pass enables the item by itself.
    static bool AutoEnable(const QAction* item);

    // Shows the shared menus in a window's own menu bar.
    void InstallIn(QMenuBar* bar);

    void AddAppHandler(const QString& name, Handler handler);
    // Binds a handler for one window; forgotten when the window is destroyed.
    void AddWindowHandler(QWidget* window, const QString& name, Handler handler);
    void SetEnableMenuItemsHandler(QWidget* window, std::function<void()> handler);

    void RunEnablingPass();
    // Runs the command of that name; true when something handled it.
    bool Dispatch(const QString& name);

    // The window whose handlers take a command: the active window.
    static QWidget* FrontWindow();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    MainMenu();
    void Constructor();
    void FileMenu();
    void EditMenu();
    void DatabaseMenu();
    void HelpMenu();

    enum class Kind { Plain, Prefs, About, Quit };
    void AppendMenu(const QString& name, const QString& text);
    void AppendItem(const QString& menuName, const QString& name, const QString& text,
                    const char* shortcut, bool autoEnable, Kind kind = Kind::Plain);
    void AppendSeparator(const QString& menuName, const QString& name);
    bool RunStandardCommand(const QString& name);
    // Cut, Copy, Paste, Delete or Select All on a focused text control.
    bool RunEditCommand(QWidget* text, const QString& name);
    void ForgetWindow(QObject* window);

    QList<QMenu*> mMenus;
    QHash<QString, Handler> mAppHandlers;
    QHash<QObject*, QHash<QString, Handler>> mWindowHandlers;
    QHash<QObject*, std::function<void()>> mEnableHandlers;
};
