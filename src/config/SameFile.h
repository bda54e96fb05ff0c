#pragma once
// Whether two paths name one file: compared by device and inode, so another spelling, a
// symbolic link or a hard link is found as well as the same text.

#include <QString>
#include <QStringList>

// True when both exist and are the same file (links followed).
bool sameFile(const QString &a, const QString &b);

// The first of `inputs` that is the same file as `output`; empty when none is.
QString inputAt(const QString &output, const QStringList &inputs);
