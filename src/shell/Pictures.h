#pragma once
// The application's pictures, read from the resources folder on first use. A picture that
// could not be read is tried again at the next call; once read it is kept for the rest of
// the process and shared by everything that shows it. A null pixmap means "no picture".
#include <QPixmap>

QPixmap SourceDB();
QPixmap DestDB();
QPixmap Migrate();
QPixmap logo64();
