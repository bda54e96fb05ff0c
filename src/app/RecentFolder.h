#pragma once

#include <QString>

// Where the open dialog starts: the folder of the last recording opened (configure.ini key
// "LastFolder") while it exists, else the user's Videos folder when there is one, else the
// home folder; never the working folder the program happened to start in.
QString openDialogFolder();
// Stores the folder of an opened recording as the dialog's next start.
void rememberRecordingFolder(const QString &recordingPath);
