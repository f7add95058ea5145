#pragma once
// What the driver manager knows: its data sources and its drivers, for the data-source prompt.
#include <QString>
#include <QStringList>
#include <vector>

namespace tq::odbc {

struct DataSourceEntry {
    QString name;
    QString description; // the driver's description, as the driver manager gives it
    bool system = false; // a system data source, else the user's own
};

struct DriverEntry {
    QString name;
    QStringList attributes; // "key=value" lines of the driver's configuration
};

// The user data sources, then the system ones (SQLDataSources).
std::vector<DataSourceEntry> DataSources();
// The installed drivers (SQLDrivers).
std::vector<DriverEntry> Drivers();

} // namespace tq::odbc
