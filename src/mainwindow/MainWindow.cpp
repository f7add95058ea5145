// The main window's construction, layout, control handlers and log.
#include "MainWindow.h"

#include "migration/OutputFiles.h"
#include "platform/odbc/OdbcDatabase.h"
#include "platform/sqlite/SQLiteDatabase.h"
#include "platform/text/TextEncodings.h"
#include "shell/MainMenu.h"
#include "shell/MainToolbar.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QFrame>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPointer>
#include <QProgressBar>
#include <QScrollBar>
#include <QTabWidget>
#include <QTextCursor>
#include <QTreeWidget>
#include <functional>
#include <vector>

namespace {

// The window edges a control keeps its distance to when its container is resized.
enum Anchor { L = 1, T = 2, R = 4, B = 8 };

// Keeps controls at their design distances from the edges they are anchored to. Each
// container gets one; it knows the container's design size and each control's design
// rectangle, both in the container's coordinates.
class Anchors : public QObject {
public:
    Anchors(QWidget* container, QSize designSize)
        : QObject(container), mContainer(container), mDesignSize(designSize) {
        container->installEventFilter(this);
    }

    void Add(QWidget* control, QRect design, int anchors) {
        mControls.push_back({control, design, anchors});
        control->setGeometry(design);
    }

    void Apply() {
        const int dw = mContainer->width() - mDesignSize.width();
        const int dh = mContainer->height() - mDesignSize.height();
        for (const Item& item : mControls) {
            QRect r = item.design;
            if (item.anchors & R) {
                if (item.anchors & L)
                    r.setWidth(r.width() + dw);
                else
                    r.moveLeft(r.left() + dw);
            }
            if (item.anchors & B) {
                if (item.anchors & T)
                    r.setHeight(r.height() + dh);
                else
                    r.moveTop(r.top() + dh);
            }
            item.control->setGeometry(r);
        }
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == mContainer && event->type() == QEvent::Resize)
            Apply();
        return QObject::eventFilter(watched, event);
    }

private:
    struct Item {
        QWidget* control;
        QRect design;
        int anchors;
    };
    QWidget* mContainer;
    QSize mDesignSize;
    std::vector<Item> mControls;
};

// Runs an action whenever a widget changes size.
class ResizeWatcher : public QObject {
public:
    ResizeWatcher(QWidget* widget, std::function<void()> action)
        : QObject(widget), mAction(std::move(action)) {
        widget->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Resize)
            mAction();
        return QObject::eventFilter(watched, event);
    }

private:
    std::function<void()> mAction;
};

constexpr QSize kDesignSize(502, 600);

// Keeps the one control of a tab panel's page at its design rectangle in the coordinates of
// the window's design area, anchored to all four edges: the panel decides where its pages
// lie (below a tab bar whose height is the style's), so the control is placed again
// whenever its page is laid out.
void PlaceOnPage(QWidget* control, QWidget* content, const QRect& design) {
    QWidget* page = control->parentWidget();
    new ResizeWatcher(page, [control, content, page, design] {
        const QSize grown = content->size() - kDesignSize;
        control->setGeometry(design.adjusted(0, 0, grown.width(), grown.height())
                                 .translated(-page->mapTo(content, QPoint(0, 0))));
    });
}
constexpr QSize kMinimumSize(380, 600);
const QRect kGroupBox1(5, 21, 489, 95);
const QRect kGroupBox2(5, 124, 489, 193);

// A design rectangle in window coordinates, moved into the coordinates of its group box.
QRect Within(const QRect& box, int left, int top, int width, int height) {
    return QRect(left - box.left(), top - box.top(), width, height);
}

QProgressBar* MakeProgressBar(QWidget* parent) {
    auto* bar = new QProgressBar(parent);
    bar->setObjectName(QStringLiteral("MigrateProgress"));
    bar->setRange(0, 100);
    bar->setValue(0);
    bar->setTextVisible(false);
    return bar;
}

// The tab panel with its two pages, Tables (0) and Log (1).
QTabWidget* MakePanel(QWidget* parent) {
    auto* panel = new QTabWidget(parent);
    panel->setObjectName(QStringLiteral("MigratePanel"));
    auto* tablesPage = new QWidget();
    tablesPage->setObjectName(QStringLiteral("TablesPage"));
    auto* logPage = new QWidget();
    logPage->setObjectName(QStringLiteral("LogPage"));
    panel->addTab(tablesPage, QStringLiteral("Tables"));
    panel->addTab(logPage, QStringLiteral("Log"));
    panel->setCurrentIndex(0);
    return panel;
}

QPlainTextEdit* MakeLogField(QWidget* page) {
    auto* field = new QPlainTextEdit(page);
    field->setObjectName(QStringLiteral("LogField"));
    field->setReadOnly(true);
    field->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    field->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    field->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    field->setTabChangesFocus(true);
    field->setFrameShape(QFrame::StyledPanel);
    QPalette palette = field->palette();
    palette.setColor(QPalette::Text, Qt::black);
    palette.setColor(QPalette::Base, Qt::white);
    palette.setColor(QPalette::Inactive, QPalette::Highlight, Qt::white);
    palette.setColor(QPalette::Inactive, QPalette::HighlightedText, Qt::black);
    field->setPalette(palette);
    return field;
}

// The check list of tables: a check-box column and the name column.
QTreeWidget* MakeTableList(QWidget* page) {
    auto* list = new QTreeWidget(page);
    list->setObjectName(QStringLiteral("TableList"));
    list->setColumnCount(2);
    list->setHeaderLabels({QStringLiteral("Migrate"), QStringLiteral("Table Name")});
    list->setHeaderHidden(false);
    list->setRootIsDecorated(false);
    list->setItemsExpandable(false);
    list->setUniformRowHeights(true);
    list->setSelectionMode(QAbstractItemView::SingleSelection);
    list->setSortingEnabled(false);
    list->setDragEnabled(false);
    list->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    list->header()->setSectionsMovable(false);
    list->header()->setSectionResizeMode(0, QHeaderView::Fixed);
    list->header()->setSectionResizeMode(1, QHeaderView::Stretch);
    list->header()->setStretchLastSection(true);
    // Column 0 takes 15% of the list's width; the name column the rest.
    new ResizeWatcher(list->viewport(), [list] {
        list->header()->resizeSection(0, list->viewport()->width() * 15 / 100);
    });
    return list;
}

QLabel* MakeLabel(QWidget* parent, const char* name, const QString& text, Qt::Alignment alignment) {
    auto* label = new QLabel(text, parent);
    label->setObjectName(QString::fromLatin1(name));
    // Labels show names (a source, a file, a table in the status line) exactly as written.
    label->setTextFormat(Qt::PlainText);
    label->setAlignment(alignment | Qt::AlignVCenter);
    return label;
}

QCheckBox* MakeCheck(QWidget* parent, const char* name, const QString& caption, bool enabled,
                     bool checked) {
    auto* check = new QCheckBox(caption, parent);
    check->setObjectName(QString::fromLatin1(name));
    check->setEnabled(enabled);
    check->setChecked(checked);
    return check;
}

QFrame* MakeSeparator(QWidget* parent, const char* name) {
    auto* line = new QFrame(parent);
    line->setObjectName(QString::fromLatin1(name));
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    return line;
}

} // namespace

MainWindow::MainWindow() {
    Layout();
    CreateControls();
    AddMenuHandlers();
    MainToolbar1_Open();
    WinSeparator_Open();
    TableList_Open();
    WinSeparator1_Open();
    EncodingMenu_Open();
}

MainWindow::~MainWindow() = default;

MainWindow* MainWindow::Default() {
    static QPointer<MainWindow> instance;
    if (!instance) {
        instance = new MainWindow();
        instance->show();
    }
    return instance;
}

QAction* MainWindow::MenuItem(const QString& name) const {
    for (QAction* menuAction : menuBar()->actions()) {
        if (menuAction->objectName() == name)
            return menuAction;
        if (QMenu* menu = menuAction->menu())
            for (QAction* item : menu->actions())
                if (item->objectName() == name)
                    return item;
    }
    return nullptr;
}

void MainWindow::Layout() {
    MainMenu::Instance()->InstallIn(menuBar());
    setWindowTitle(QStringLiteral("Tablequay"));
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                   Qt::WindowCloseButtonHint);
    // Each window is independent and releases its migration state when closed.
    setAttribute(Qt::WA_DeleteOnClose);
    setMaximumSize(32000, 32000);

    // Design coordinates are those of the area below the menu bar and toolbar.
    auto* content = new QWidget(this);
    content->setObjectName(QStringLiteral("MainWindowContent"));
    content->setMinimumSize(kMinimumSize);
    content->resize(kDesignSize);
    setCentralWidget(content);
}

void MainWindow::CreateControls() {
    CreateControls0();
    // The window's size is that of its design area; the bars come on top.
    resize(kDesignSize.width(), kDesignSize.height() + menuBar()->sizeHint().height() +
                                    MainToolbar1->sizeHint().height());
}

void MainWindow::CreateControls0() {
    QWidget* content = centralWidget();
    auto* anchors = new Anchors(content, kDesignSize);

    MainToolbar1 = new MainToolbar(this);
    MainToolbar1->setObjectName(QStringLiteral("MainToolbar1"));
    addToolBar(Qt::TopToolBarArea, MainToolbar1);
    connect(MainToolbar1, &QToolBar::actionTriggered, this, &MainWindow::MainToolbar1_Action);

    MigrateProgress = MakeProgressBar(content);
    anchors->Add(MigrateProgress, QRect(226, 580, 256, 20), L | R | B);
    MigrateProgress->setVisible(false);

    MigrateText = MakeLabel(content, "MigrateText", QStringLiteral("Status"), Qt::AlignLeft);
    anchors->Add(MigrateText, QRect(6, 580, 215, 20), L | B);
    MigrateText->setVisible(false);

    WinSeparator = MakeSeparator(content, "WinSeparator");
    anchors->Add(WinSeparator, QRect(0, 10, 502, 4), L | T | R);

    MigratePanel = MakePanel(content);
    anchors->Add(MigratePanel, QRect(5, 329, 492, 237), L | T | R | B);

    // Each page holds one control, placed in window coordinates like the rest and anchored
    // to all four edges. The log stops 12 pixels short of the table list's bottom edge, as
    // designed.
    LogField = MakeLogField(MigratePanel->widget(1));
    PlaceOnPage(LogField, content, QRect(7, 363, 488, 188));
    TableList = MakeTableList(MigratePanel->widget(0));
    PlaceOnPage(TableList, content, QRect(7, 363, 488, 200));
    WatchTableChecks();

    CreateDatabaseInformation(content);
    anchors->Add(GroupBox1, kGroupBox1, L | T | R);

    WinSeparator1 = MakeSeparator(content, "WinSeparator1");
    anchors->Add(WinSeparator1, QRect(0, 575, 502, 4), L | R | B);

    CreateMigrationInformation(content);
    anchors->Add(GroupBox2, kGroupBox2, L | T | R);

    SetFocusOrder();
}

void MainWindow::WatchTableChecks() {
    // Only a change of a check box counts: a change of a row's table-created tag must not
    // rewrite the status line in the middle of a run.
    connect(TableList->model(), &QAbstractItemModel::dataChanged, this,
            [this](const QModelIndex& topLeft, const QModelIndex&, const QList<int>& roles) {
                if (roles.isEmpty() || roles.contains(Qt::CheckStateRole))
                    TableList_CellAction(TableList->topLevelItem(topLeft.row()), topLeft.column());
            });
}

void MainWindow::CreateDatabaseInformation(QWidget* content) {
    GroupBox1 = new QGroupBox(QStringLiteral("Database Information"), content);
    GroupBox1->setObjectName(QStringLiteral("GroupBox1"));
    auto* box1 = new Anchors(GroupBox1, kGroupBox1.size());

    StaticText3 =
        MakeLabel(GroupBox1, "StaticText3", QStringLiteral("Destination DB:"), Qt::AlignRight);
    box1->Add(StaticText3, Within(kGroupBox1, 18, 87, 100, 20), L | T);
    StaticText2 = MakeLabel(GroupBox1, "StaticText2", QStringLiteral("Source DB:"), Qt::AlignRight);
    box1->Add(StaticText2, Within(kGroupBox1, 18, 55, 100, 20), L | T);
    SourceDBText = MakeLabel(GroupBox1, "SourceDBText", QStringLiteral("<Select Source Database>"),
                             Qt::AlignLeft);
    box1->Add(SourceDBText, Within(kGroupBox1, 140, 55, 342, 20), L | T | R);
    DestinationDBText = MakeLabel(GroupBox1, "DestinationDBText",
                                  QStringLiteral("<Select Destination Database>"), Qt::AlignLeft);
    box1->Add(DestinationDBText, Within(kGroupBox1, 140, 87, 342, 20), L | T | R);
}

void MainWindow::CreateMigrationInformation(QWidget* content) {
    GroupBox2 = new QGroupBox(QStringLiteral("Migration Information"), content);
    GroupBox2->setObjectName(QStringLiteral("GroupBox2"));
    auto* box2 = new Anchors(GroupBox2, kGroupBox2.size());

    MigrateDataCheck =
        MakeCheck(GroupBox2, "MigrateDataCheck", QStringLiteral("Data"), true, false);
    box2->Add(MigrateDataCheck, Within(kGroupBox2, 24, 214, 100, 20), L | T);
    connect(MigrateDataCheck, &QCheckBox::toggled, this, &MainWindow::MigrateDataCheck_Action);
    CreateDataFilesCheck =
        MakeCheck(GroupBox2, "CreateDataFilesCheck",
                  QStringLiteral("Generate tab-delimited files containing data for each table"),
                  false, false);
    box2->Add(CreateDataFilesCheck, Within(kGroupBox2, 64, 236, 418, 36), L | T);
    MigrateSchemaCheck =
        MakeCheck(GroupBox2, "MigrateSchemaCheck", QStringLiteral("Schema"), true, true);
    box2->Add(MigrateSchemaCheck, Within(kGroupBox2, 24, 152, 100, 20), L | T);
    connect(MigrateSchemaCheck, &QCheckBox::toggled, this, &MainWindow::MigrateSchemaCheck_Action);
    CreateSchemaSQLCheck =
        MakeCheck(GroupBox2, "CreateSchemaSQLCheck",
                  QStringLiteral("Generate CREATE TABLE SQL files for each table in the schema"),
                  true, false);
    box2->Add(CreateSchemaSQLCheck, Within(kGroupBox2, 64, 169, 418, 36), L | T);

    EncodingMenu = new QComboBox(GroupBox2);
    EncodingMenu->setObjectName(QStringLiteral("EncodingMenu"));
    EncodingMenu->setMaxVisibleItems(20);
    box2->Add(EncodingMenu, Within(kGroupBox2, 184, 283, 181, 20), L | T);
    StaticText1 =
        MakeLabel(GroupBox2, "StaticText1", QStringLiteral("Source Data Encoding:"), Qt::AlignLeft);
    box2->Add(StaticText1, Within(kGroupBox2, 18, 284, 154, 20), L | T);
}

void MainWindow::SetFocusOrder() {
    // Keyboard focus: the options top to bottom, then the panel's tabs and the control of the
    // page shown (the hidden page's is skipped). The panel takes focus through its tab bar;
    // ordering the panel itself would move its own pages out of the chain.
    QWidget* tabs = MigratePanel->focusProxy();
    // The panel is reached once, through its tab bar (a policy set on the panel passes on to
    // the bar, so the bar's is set after).
    MigratePanel->setFocusPolicy(Qt::NoFocus);
    tabs->setFocusPolicy(Qt::TabFocus);
    setTabOrder(MigrateSchemaCheck, CreateSchemaSQLCheck);
    setTabOrder(CreateSchemaSQLCheck, MigrateDataCheck);
    setTabOrder(MigrateDataCheck, CreateDataFilesCheck);
    setTabOrder(CreateDataFilesCheck, EncodingMenu);
    setTabOrder(EncodingMenu, tabs);
    setTabOrder(tabs, TableList);
    setTabOrder(TableList, LogField);
}

void MainWindow::MainToolbar1_Open() {
    const QList<QAction*> items = MainToolbar1->actions();
    if (items.size() > 2)
        MainToolbar1->removeAction(items.at(2));
}

void MainWindow::MainToolbar1_Action(QAction* item) {
    const QString name = item ? item->objectName() : QString();
    if (name == QLatin1String("SourceDBButton"))
        SelectSourceDB();
    else if (name == QLatin1String("DestinationDBButton"))
        SelectDestDB();
    else if (name == QLatin1String("MigrateButton"))
        Migrate();
}

void MainWindow::WinSeparator_Open() {
    WinSeparator->close();
}

void MainWindow::WinSeparator1_Open() {
    WinSeparator1->close();
}

void MainWindow::TableList_Open() {
    // Column 0 is the check-box column: a row added without a check state gets an
    // unchecked box, so every row shows one.
    connect(TableList->model(), &QAbstractItemModel::rowsInserted, this,
            [this](const QModelIndex& parent, int first, int last) {
                if (parent.isValid())
                    return;
                for (int i = first; i <= last; ++i) {
                    QTreeWidgetItem* row = TableList->topLevelItem(i);
                    if (row && !row->data(0, Qt::CheckStateRole).isValid())
                        row->setCheckState(0, Qt::Unchecked);
                }
            });
}

void MainWindow::TableList_CellAction(QTreeWidgetItem* item, int column) {
    Q_UNUSED(item);
    if (column != 0)
        return;
    int count = 0;
    for (int i = 0; i < TableList->topLevelItemCount(); ++i)
        if (TableList->topLevelItem(i)->checkState(0) == Qt::Checked)
            ++count;
    MigrateText->setText(QString::number(count) + QStringLiteral(" Tables Selected"));
}

void MainWindow::MigrateDataCheck_Action() {
    if (MigrateDataCheck->isChecked()) {
        CreateDataFilesCheck->setEnabled(true);
    } else {
        CreateDataFilesCheck->setEnabled(false);
        CreateDataFilesCheck->setChecked(false);
    }
}

void MainWindow::MigrateSchemaCheck_Action() {
    // The schema is always created; the box only says so.
    MigrateSchemaCheck->setChecked(true);
}

void MainWindow::EncodingMenu_Open() {
    // Row i stands for encoding i: the data copy takes the encoding by the row's index.
    const QStringList& names = tq::text::KnownEncodings();
    for (const QString& name : names) {
        if (name == QLatin1String("ISO-8859-1"))
            EncodingMenu->addItem(name + QStringLiteral(" (latin1)"));
        else if (name == QLatin1String("ISO-8859-2"))
            EncodingMenu->addItem(name + QStringLiteral(" (latin2)"));
        else if (name == QLatin1String("ISO-8859-3"))
            EncodingMenu->addItem(name + QStringLiteral(" (latin3)"));
        else
            EncodingMenu->addItem(name);
    }
    EncodingMenu->setCurrentIndex(0);
}

void MainWindow::LogError(const QString& message, qint64 errors) {
    mRunErrors += errors;
    Log(message);
}

void MainWindow::Log(const QString& message) {
    QTextCursor end(LogField->document());
    end.movePosition(QTextCursor::End);
    end.insertText(message + QStringLiteral("\n"));
    // Show the last line.
    QScrollBar* bar = LogField->verticalScrollBar();
    bar->setValue(bar->maximum());
}
