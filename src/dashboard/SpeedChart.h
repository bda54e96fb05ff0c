#pragma once

#include "gps/HardBraking.h"
#include "gps/TrackSample.h"

#include <QPixmap>
#include <QVector>
#include <QWidget>

// The drive over time in a strip under the picture: speed (in the unit chosen) and G-force on
// a scale of its own, hard-braking marks, a cursor at the playback position and, under the
// pointer, the time, speed and G-force there. A click or drag asks for a seek. Samples are
// placed by their own times where they have them, else spread over the recording. Drawn with
// QPainter: each line reduced to a lowest and highest value per column of pixels once per
// track, unit or size, the static layer into a picture kept until one of those or the
// language changes, and the cursor and the pointer's readout over it.
class SpeedChart : public QWidget
{
    Q_OBJECT
public:
    explicit SpeedChart(QWidget *parent = nullptr);

    // What the chart shows at one time.
    struct Values
    {
        int sample = -1; // the latest sample not after the time; -1 before the first
        double time = 0; // seconds
        double speed = TrackSample::kUnknown; // in the chart's unit; NaN without a fix
        double g = TrackSample::kUnknown;     // NaN without a reading
    };

    void setTrack(const Track &track);
    // Times (seconds) of events the card recorded (a saved clip, Sentry): a flag on the strip.
    void setEventMarks(const QVector<double> &times);
    void clear();
    // The recording's length; the time axis spans it (or the last sample, if longer).
    void setDuration(double seconds);
    void setPosition(double seconds);
    // The range chosen for export, shaded; from > to or not a number: none.
    void setExportRange(double from, double to);
    double exportRangeFrom() const { return rangeFrom; } // -1: none
    double exportRangeTo() const { return rangeTo; }
    // The braking mark or event flag within a few pixels of x, else the time at x.
    double momentNear(int x) const;
    // Re-reads the "Speed" setting (1 = mph).
    void applySpeedUnit();
    // Captions again after a language change.
    void retranslate();

    bool hasTrack() const { return !track.isEmpty(); }
    double position() const { return cursor; }
    double span() const;
    const QVector<BrakingMark> &marks() const { return braking; }
    // The first mark after `time` (a small margin on, so repeated jumps move on); NaN when
    // none follows.
    double nextMark(double time) const;
    Values valuesAt(double time) const;
    // Where the lines are drawn, and the mapping between its x and time.
    QRect plotRect() const;
    double timeAtX(int x) const;
    int xForTime(double time) const;
    // The text shown beside the pointer for the values at `time`.
    QString hoverText(double time) const;
    // Paints everything into `painter` (used by paintEvent and the timing program).
    void render(QPainter &painter);
    // Forgets the drawn layer (grid, captions, lines, marks), so the next paint draws it again
    // from the kept columns.
    void invalidate() { layerValid = false; }
    // How often the layer has been drawn.
    int layerBuilds() const { return builds; }

signals:
    // The user asks to continue playback at this time (seconds).
    void seekRequested(double time);
    // The pointer is over this time (seconds) of the chart; -1 when it left.
    void hovered(double time);
    // A Shift-drag over the chart marks a range for export: from where it started to the
    // pointer, in order (seconds).
    void exportRangeDragged(double from, double to);
    // The context menu was asked for at `time` (seconds), at `globalPos` on the screen.
    void menuRequested(double time, const QPoint &globalPos);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;

private:
    void rebuild();
    // A series reduced to what the plot shows, in pixels.
    struct Shape
    {
        QVector<QRect> bars;      // dense runs: a column's range each
        QVector<QPolygonF> lines; // sparse runs
        QVector<QPointF> dots;    // runs of one sample
    };
    Shape shapeOf(const QVector<double> &values, double top, bool withBreaks) const;
    static void drawShape(QPainter &painter, const Shape &shape, const QColor &colour);
    void drawLines(QPainter &painter);

    Track track;
    QVector<double> times;  // per sample, seconds
    QVector<double> speeds; // per sample, in the unit; NaN without a fix
    QVector<double> gs;     // per sample; NaN without a reading
    QVector<bool> breaks;   // the line starts again at this sample
    QVector<BrakingMark> braking;
    QVector<double> events; // setEventMarks
    double duration = 0;
    double cursor = 0;
    double speedTop = 10; // the scales' upper ends
    double gTop = 1;
    bool miles = true;
    bool hasG = false;
    int hoverX = -1;
    bool dragging = false;
    double rangeAnchor = -1;             // where a Shift-drag started; -1 when none is under way
    double rangeFrom = -1, rangeTo = -1; // the export range shown; -1: none
    // Built on a track, duration, unit or size change, not per paint.
    Shape speedShape, gShape;
    QSize shapeSize;
    bool shapesValid = false;
    // Grid, captions, lines and marks; the cursor and readout are painted over it.
    QPixmap layer;
    bool layerValid = false;
    int builds = 0;
};
