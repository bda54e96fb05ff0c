#pragma once

#include "blur/BlurRegion.h"

#include <QString>

#include <vector>

// The regions marked on each recording, kept in "regions/" of the per-user data folder so that
// opening the recording again brings them back. A recording is known by what it holds (its
// size and a hash of its first and last 64 KB), not by its name: a card copied elsewhere or a
// clip renamed keeps its regions, and another clip that takes the old name does not get them.
class RegionStore
{
public:
    // The store in `folder`; empty: the per-user data folder's "regions".
    explicit RegionStore(const QString &folder = QString());

    // Empty when the recording cannot be read.
    static QString recordingKey(const QString &recordingPath);

    // The saved regions; none when nothing was saved or the saved file is damaged.
    std::vector<BlurRegion> load(const QString &recordingPath) const;
    // Saving no regions removes the recording's file. False with `error` set on failure, the
    // previous file then left as it was.
    bool save(const QString &recordingPath, const std::vector<BlurRegion> &regions,
              QString *error) const;

private:
    QString fileFor(const QString &recordingPath) const;

    QString m_folder;
};
