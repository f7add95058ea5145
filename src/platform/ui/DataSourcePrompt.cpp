#include "DataSourcePrompt.h"

#include <QInputDialog>

namespace tq::ui {

// Interim form until the full prompt lands: a connection string typed in by hand.
std::optional<QString> DataSourcePrompt::Run(QWidget* parent) {
    bool ok = false;
    const QString s = QInputDialog::getText(parent, QStringLiteral("Select Data Source"),
                                            QStringLiteral("ODBC connection string:"),
                                            QLineEdit::Normal, QString(), &ok);
    if (!ok || s.isEmpty())
        return std::nullopt;
    return s;
}

} // namespace tq::ui
