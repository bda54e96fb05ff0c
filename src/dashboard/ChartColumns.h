#pragma once
// Reducing a long series to what a strip of pixels can show: per column of pixels the lowest
// and highest value, so that no peak or dip is lost however many samples share a column.

#include <QPolygonF>
#include <QVector>

struct ChartColumn
{
    int x;      // the pixel column
    double low; // the lowest and highest value of the samples in it
    double high;
};

// The samples between two gaps of a line.
struct ChartRun
{
    QVector<ChartColumn> columns;
    // Dense: more than two samples per column on average; drawn as the band between each
    // column's lowest and highest value. A sparse run keeps its samples as (x, value) points
    // and is drawn as a line through them.
    bool dense = false;
    QPolygonF points; // empty for a dense run
};

// Splits `values` (one per entry of `times`, in seconds) into runs and reduces each to its
// columns. A run ends at a value that is not a number and, where `breaks` says so, before a
// sample; samples without a finite time are left out. A sample's x is left + time · xScale,
// held within [left, right].
QVector<ChartRun> chartRuns(const QVector<double> &times, const QVector<double> &values,
                            const QVector<bool> &breaks, double left, double xScale, double right);
