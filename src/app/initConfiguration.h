#pragma once

#include <QLocale>

// Start-up step run before the main window is built: writes the missing configuration
// defaults (Map=2, GPSCorrection=1, and the speed unit and language of the locale: the
// system's on a first start), points the language table at the "language" folder beside the
// program and loads the stored language.
void initConfiguration(const QLocale &locale = QLocale::system());
