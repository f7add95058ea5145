/*
 * Builds the main window's fixed toolbar. Constructor appends five named items in order through
 * AppendButton, which stores each item's style as the "Style" property, marks separators, and
 * attaches an icon only to push buttons. The flexible space is a widget action whose widget
 * expands, so the Start Migration button after it sits at the far end.
 */
#include "MainToolbar.h"

#include "Pictures.h"

#include <QAction>
#include <QWidget>
#include <QWidgetAction>

namespace {

// The flexible space: pushes what follows to the far end and takes no clicks.
class FlexibleSpaceAction : public QWidgetAction {
public:
    using QWidgetAction::QWidgetAction;

protected:
    // The toolbar calls this for each place it shows the action. The widget copies the action's
    // name so that a lookup by name finds it as well.
    QWidget* createWidget(QWidget* parent) override {
        auto* space = new QWidget(parent);
        space->setObjectName(objectName());
        space->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
        space->setAttribute(Qt::WA_TransparentForMouseEvents);
        return space;
    }
};

} // namespace

// The toolbar cannot be dragged, detached or hidden through its context menu.
MainToolbar::MainToolbar(QWidget* parent) : QToolBar(parent) {
    setMovable(false);
    setFloatable(false);
    setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    setIconSize(QSize(32, 32));
    setContextMenuPolicy(Qt::PreventContextMenu);
    Constructor();
}

// Items appear left to right in call order. Only Source ODBC starts enabled; Destination DB and
// Start Migration start disabled.
void MainToolbar::Constructor() {
    SourceDBButton = AppendButton(
        QStringLiteral("SourceDBButton"), PushButton, true, QStringLiteral("Source ODBC"),
        QStringLiteral("Select the source database using ODBC"), SourceDB());
    DestinationDBButton = AppendButton(
        QStringLiteral("DestinationDBButton"), PushButton, false, QStringLiteral("Destination DB"),
        QStringLiteral("Select the destination SQLite database"), DestDB());
    SeparatorTool = AppendButton(QStringLiteral("SeparatorTool"), Separator, true,
                                 QStringLiteral("Untitled"), QString(), QPixmap());
    ToolItem1 = AppendButton(QStringLiteral("ToolItem1"), FlexibleSpace, true,
                             QStringLiteral("Untitled"), QString(), QPixmap());
    // The leading :: selects the global picture function from Pictures.h.
    MigrateButton = AppendButton(QStringLiteral("MigrateButton"), PushButton, false,
                                 QStringLiteral("Start Migration"),
                                 QStringLiteral("Start the migration to SQLite"), ::Migrate());
}

QAction* MainToolbar::AppendButton(const QString& name, Style style, bool enabled,
                                   const QString& caption, const QString& helpTag,
                                   const QPixmap& icon) {
    // Only the flexible space needs a widget of its own; a separator is a plain action with
    // setSeparator.
    QAction* item = style == FlexibleSpace ? new FlexibleSpaceAction(this) : new QAction(this);
    item->setObjectName(name);
    // Kept as an int so that code holding only the QAction can tell its style.
    item->setProperty("Style", int(style));
    item->setSeparator(style == Separator);
    item->setEnabled(enabled);
    item->setText(caption);
    item->setToolTip(helpTag);
    // A picture that cannot be read leaves the button with its caption only.
    if (style == PushButton && !icon.isNull())
        item->setIcon(QIcon(icon));
    addAction(item);
    return item;
}
