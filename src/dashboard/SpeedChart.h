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
// QPainter: the lines into a picture kept until size, track or unit change, the cursor and
// the pointer's readout over it.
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
    void clear();
    // The recording's length; the time axis spans it (or the last sample, if longer).
    void setDuration(double seconds);
    void setPosition(double seconds);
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
    // Forgets the drawn lines, so the next paint draws them again.
    void invalidate() { cache = QPixmap(); }

signals:
    // The user asks to continue playback at this time (seconds).
    void seekRequested(double time);

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    void rebuild();
    void drawLines(QPainter &painter);
    void drawSeries(QPainter &painter, const QVector<double> &values, double top,
                    const QColor &colour);

    Track track;
    QVector<double> times;  // per sample, seconds
    QVector<double> speeds; // per sample, in the unit; NaN without a fix
    QVector<double> gs;     // per sample; NaN without a reading
    QVector<bool> breaks;   // the line starts again at this sample
    QVector<BrakingMark> braking;
    double duration = 0;
    double cursor = 0;
    double speedTop = 10; // the scales' upper ends
    double gTop = 1;
    bool miles = true;
    bool hasG = false;
    int hoverX = -1;
    bool dragging = false;
    QPixmap cache;
};
