#pragma once
// The main window's toolbar: Source ODBC, Destination DB and Start Migration, found by name.
// The window reacts to a click by the clicked item's name.
#include <QToolBar>

class QAction;

class MainToolbar : public QToolBar {
    Q_OBJECT
public:
    explicit MainToolbar(QWidget* parent = nullptr);

    // The toolbar's item styles.
    enum Style { PushButton = 0, Separator = 1, FlexibleSpace = 6 };

    QAction* SourceDBButton = nullptr;
    QAction* DestinationDBButton = nullptr;
    QAction* SeparatorTool = nullptr;
    QAction* ToolItem1 = nullptr;
    QAction* MigrateButton = nullptr;

private:
    void Constructor();
    QAction* AppendButton(const QString& name, Style style, bool enabled, const QString& caption,
                          const QString& helpTag, const QPixmap& icon);
};
