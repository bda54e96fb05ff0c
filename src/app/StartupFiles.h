#pragma once

#include <QString>
#include <QStringList>

class MainWindow;

// What the command line's paths hold: the recordings to list, in order (a folder's in name
// order), and a line for every path that cannot be played, saying why.
struct StartupFiles
{
    QStringList recordings; // absolute paths; a folder's in name order
    QStringList playlist;   // the usable files and folders, absolute, in the order given
    QStringList cards;      // folders with clips in them or below, absolute: scanned for trips
    QStringList problems;
};

// Checks every path: a missing or unreadable file, one FFmpeg cannot open, one with neither
// pictures nor sound, and a folder without recordings in it or its sub-folders each give a
// problem line.
StartupFiles collectStartupFiles(const QStringList &paths);

// Scans the cards for trips, lists the recordings and folders in the window's playlist and
// opens the first recording
// that the engine opens; a recording the engine then refuses adds a problem line. The
// window shows the problem lines over the picture; they are also returned.
QStringList openStartupFiles(MainWindow &window, const QStringList &paths);
