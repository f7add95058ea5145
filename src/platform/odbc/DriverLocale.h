#pragma once
// The character set in which the drivers take and give narrow text, made UTF-8 whatever the
// environment says.
//
// Names and text go to the drivers' narrow entry points as UTF-8, and narrow values are read
// back as UTF-8. psqlODBC's ANSI driver picks its client encoding from the character set of
// the locale that the environment names: it calls setlocale(LC_CTYPE, "") itself, so what the
// process set with setlocale does not count, only LC_ALL, LC_CTYPE and LANG. With none of them
// set (a fresh system, a container, a service) that is the C locale, the client encoding
// becomes SQL_ASCII and a statement with a non-ASCII name fails. So, where the environment's
// character set is not UTF-8, the environment is changed before the first driver call: its
// character type becomes C.UTF-8 and every other category keeps what it was (a LC_ALL is
// spread over the categories it stood for, then removed, since it would win over LC_CTYPE).
// The process's own LC_CTYPE follows, and every process started afterwards inherits the
// changed environment.
//
// Where the environment's character set is UTF-8 already, nothing is changed and the drivers
// need nothing more: a program that does not call this connects as before.

namespace tq::odbc {

// Process-wide: call it from main() (or a test's or bench's own start) before any thread
// exists, since setenv beside a getenv on another thread is a data race, and before anything
// calls the driver manager. Later calls do nothing.
void UseUtf8CharacterSet();

} // namespace tq::odbc
