#pragma once
// How large an export will be and how long it will take, before it runs: for a copy, the
// sources' own bytes per second over the range; for a re-encode, a figure per quality preset
// for the output's pictures. Estimates only, and said to be.

#include "export/ClipExport.h"

#include <QSize>

struct ExportEstimate
{
    qint64 bytes = 0;
    double seconds = 0;
    QSize pictureSize; // the output's, as far as known here (empty: not known)
};

// Reads the headers of the range's clips (not their pictures).
ExportEstimate estimateExport(const ClipExportRequest &request);
