/*
 * Identifies files by what stat() reports, so a path that is empty, missing or cannot be examined
 * matches nothing, not even itself.
 */
#include "config/SameFile.h"

#include <QFile>

#include <sys/stat.h>

namespace {

bool identity(const QString &path, struct stat &info)
{
    return !path.isEmpty() && ::stat(QFile::encodeName(path).constData(), &info) == 0;
}

} // namespace

bool sameFile(const QString &a, const QString &b)
{
    struct stat first = {}, second = {};
    return identity(a, first) && identity(b, second) && first.st_dev == second.st_dev &&
           first.st_ino == second.st_ino;
}

QString inputAt(const QString &output, const QStringList &inputs)
{
    struct stat target = {};
    // An output that does not exist yet cannot be one of the inputs, so the list is not walked.
    if (!identity(output, target))
        return QString();
    for (const QString &input : inputs) {
        struct stat info = {};
        if (identity(input, info) && info.st_dev == target.st_dev && info.st_ino == target.st_ino)
            return input;
    }
    return QString();
}
