#pragma once
// Our own stand-in for the driver manager's data-source prompt, which Linux does not have.
#include <QString>
#include <optional>

class QWidget;

namespace tq::ui {

class DataSourcePrompt {
public:
    // Shows the prompt modally; the connection string, or nothing on Cancel.
    static std::optional<QString> Run(QWidget* parent);
};

} // namespace tq::ui
