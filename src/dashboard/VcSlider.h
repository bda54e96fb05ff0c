#pragma once

#include <QSlider>
#include <QVector>

// The seek slider: a click more than 10 positions away from the handle jumps there at once,
// every mouse release reports sliderReleased() (so every release seeks), and the wheel never
// moves it. The range stays the framework's default, 0 to 99.
class VcSlider : public QSlider
{
public:
    explicit VcSlider(QWidget *parent = nullptr);

    // Ticks drawn under the groove at these places along the range (0 = start, 1 = end), e.g.
    // the time the car kept an event; places outside 0..1 or not a number are left out.
    void setMarks(const QVector<double> &places);
    QVector<double> marks() const { return _marks; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    QVector<double> _marks;
};
