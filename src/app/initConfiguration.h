#pragma once

// Start-up step run before the main window is built: writes the missing configuration
// defaults (Map=2, Speed=1, GPSCorrection=1, Language=english), points the language table at
// the "language" folder beside the program and loads the stored language.
void initConfiguration();
