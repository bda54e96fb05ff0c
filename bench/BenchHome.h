#pragma once
// A player run by a bench gets settings, playlists and caches of its own, never the user's, and
// finds the map's pages where an installed program would (under its data folder), so the map
// it shows is the real page, not an error page.

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

namespace bench {

inline void usePrivateHome(const QTemporaryDir &home)
{
    qputenv("HOME", home.path().toUtf8());
    qputenv("XDG_CONFIG_HOME", (home.path() + "/config").toUtf8());
    qputenv("XDG_DATA_HOME", (home.path() + "/data").toUtf8());
    qputenv("XDG_CACHE_HOME", (home.path() + "/cache").toUtf8());
    QDir().mkpath(home.path() + "/data/dashcam-player");
    QFile::link(DASHCAM_BINARY_DIR "/Map", home.path() + "/data/dashcam-player/Map");
}

} // namespace bench
