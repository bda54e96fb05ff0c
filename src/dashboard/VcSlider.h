#pragma once

#include <QSlider>
#include <QVector>

// The seek slider: a click more than 10 positions away from the handle jumps there at once,
// every mouse release reports sliderReleased() (so every release seeks), and the wheel never
// moves it. The range stays the framework's default, 0 to 99. A Shift-drag marks a range for
// export instead of seeking, and the range chosen is shaded along the groove.
class VcSlider : public QSlider
{
    Q_OBJECT
public:
    explicit VcSlider(QWidget *parent = nullptr);

    // Ticks drawn under the groove at these places along the range (0 = start, 1 = end), e.g.
    // the time the car kept an event; places outside 0..1 or not a number are left out.
    void setMarks(const QVector<double> &places);
    QVector<double> marks() const { return _marks; }
    // The export range as places along the range (0 to 1); from >= to: none.
    void setExportRange(double from, double to);
    double exportRangeFrom() const { return _rangeFrom; } // -1: none
    double exportRangeTo() const { return _rangeTo; }
    // The place (0 to 1) of x on the groove, as the handle's centre stands there.
    double placeAt(double x) const;

signals:
    // A Shift-drag from one place to another, in order (0 to 1).
    void exportRangeDragged(double from, double to);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    QVector<double> _marks;
    double _rangeFrom = -1, _rangeTo = -1; // shaded; -1: none
    double _rangeAnchor = -1;              // where a Shift-drag started; -1: none
};
