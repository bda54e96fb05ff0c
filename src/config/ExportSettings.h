#pragma once
// The settings of a clip export: where it is saved ("ExportFolder"; empty: the per-user
// videos folder) and how much an export "around this moment" takes before and after it
// ("ExportBefore", "ExportAfter", whole seconds, 10 each when not set).

#include <QString>

extern const char *const kExportFolderKey;
extern const char *const kExportBeforeKey;
extern const char *const kExportAfterKey;

// The folder chosen, else the videos folder (or the home folder where there is none).
QString exportFolder();
// Seconds before and after the moment, 1 to 600.
int exportSecondsBefore();
int exportSecondsAfter();
