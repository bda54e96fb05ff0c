// --follow-region T X,Y,W,H [--to T] FILE: the box followed through the pictures, one JSON
// object a line.

#include "app/CommandLineModes.h"

#include "blur/FollowRegion.h"
#include "export/ExportDrive.h"

#include <QStringList>

#include <cmath>
#include <cstdio>

namespace {

// Seconds, or [HH:]MM:SS[.mmm], as the other modes take a time; NaN when it is neither.
double parseSeconds(const QString &text)
{
    double seconds = 0;
    return parseDriveTime(text, ExportDrive(), seconds) ? seconds : NAN;
}

// Takes exactly four numbers split by commas, with spaces around them allowed, so "10, 20, 30, 40"
// passes. *box is written only on success.
bool parseBox(const QString &text, QRectF *box)
{
    const QStringList parts = text.split(',');
    if (parts.size() != 4)
        return false;
    double v[4];
    for (int i = 0; i < 4; ++i) {
        bool ok = false;
        v[i] = parts[i].trimmed().toDouble(&ok);
        if (!ok || !std::isfinite(v[i]))
            return false;
    }
    if (v[2] <= 0 || v[3] <= 0)
        return false;
    *box = QRectF(v[0], v[1], v[2], v[3]);
    return true;
}

int usage()
{
    std::fprintf(stderr, "usage: dashcam-player --follow-region T X,Y,W,H [--to T] FILE\n");
    return 2;
}

} // namespace

// Exit status: 0 on success, 1 when followRegion fails, 2 for bad arguments or output that could
// not be written.
int runFollowRegionMode(const QStringList &arguments)
{
    qInstallMessageHandler(quietMessages);
    QStringList rest = arguments;
    double to = -1;
    const int toAt = rest.indexOf(QStringLiteral("--to"));
    if (toAt >= 0) {
        if (toAt + 1 >= rest.size())
            return usage();
        to = parseSeconds(rest.at(toAt + 1));
        if (std::isnan(to)) {
            std::fprintf(stderr, "--to: not a time: %s\n", qUtf8Printable(rest.at(toAt + 1)));
            return 2;
        }
        // Taken out wherever it stands, so T, the box and FILE are at 0, 1 and 2 below. Only the
        // first --to goes: a second leaves more than three arguments and ends in the usage text.
        rest.erase(rest.begin() + toAt, rest.begin() + toAt + 2);
    }
    if (rest.size() != 3)
        return usage();
    const double from = parseSeconds(rest.at(0));
    if (std::isnan(from)) {
        std::fprintf(stderr, "not a time: %s\n", qUtf8Printable(rest.at(0)));
        return 2;
    }
    QRectF box;
    if (!parseBox(rest.at(1), &box)) {
        std::fprintf(stderr, "not a box X,Y,W,H with a width and height: %s\n",
                     qUtf8Printable(rest.at(1)));
        return 2;
    }
    bool written = true;
    QString error;
    const bool ok = followRegion(
        rest.at(2), from, box, to,
        [&](double t, const QRectF &b) {
            // printf returns a negative value on an error, but buffered output can still fail
            // later, hence the separate check at the end.
            written = std::printf("{\"t\": %.6f, \"box\": [%.1f, %.1f, %.1f, %.1f]}\n", t, b.x(),
                                  b.y(), b.width(), b.height()) > 0;
            return written;
        },
        &error);
    if (!ok) {
        std::fprintf(stderr, "%s: %s\n", qUtf8Printable(rest.at(2)), qUtf8Printable(error));
        return 1;
    }
    // A line that could not be written stopped the following; the flush says why.
    return standardOutputWritten() && written ? 0 : 2;
}
