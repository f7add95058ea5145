#pragma once
// psqlODBC's own log files, kept from being written whatever the system's driver set-up says.
//
// psqlODBC takes its process-wide log switches, CommLog (a protocol log) and Debug (a debug
// log), from the odbcinst.ini sections named after its own builds, "PostgreSQL Unicode" and
// "PostgreSQL ANSI", whichever section the connection's driver comes from, and it puts them
// back into force when a connection closes, whatever the connection string said: with
// Debian's CommLog=1 every connection leaves /tmp/psqlodbc_<program>_<user><pid>.log. Its
// log folder (Logdir) it reads from the same place only. So, when those switches are on,
// the driver manager is pointed at a private copy of its driver configuration in which they
// are off, before anything reads it; the system's data sources stay where they are.

namespace tq::odbc {

// Runs once per process, and must run before anything else asks the driver manager for its
// configuration: the driver manager fixes the folder it reads on the first question. Later
// calls do nothing.
void KeepDriverLogsOff();

} // namespace tq::odbc
