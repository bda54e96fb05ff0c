// Times the speed chart's redraw on a 10 Hz track of one hour (36 000 samples with speed and
// accelerometer, a hard stop every ten minutes): the full redraw (layer drawn again from the kept
// columns, as after a language change), the redraw after a resize (lines reduced to their columns
// and the layer drawn) and the redraw during playback (kept layer, new cursor). Beside them, the
// interval of one picture at 30 fps, which a redraw must stay far below, and the 2 ms budget.
//
//   chart_redraw [WIDTH HEIGHT] [RUNS]

#include "dashboard/SpeedChart.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

namespace {

Track hourAt10Hz()
{
    Track t;
    const int n = 36000;
    t.samples.reserve(n);
    for (int i = 0; i < n; ++i) {
        TrackSample s;
        const double time = i * 0.1;
        s.valid = (i / 600) % 17 != 5; // a minute without fix now and then
        s.latitude = 48 + i * 1e-6;
        s.longitude = 11 + i * 1e-6;
        s.speedKmh = 60 + 40 * std::sin(time / 90) + 5 * std::sin(time * 1.3);
        s.time = time;
        s.hasAccel = true;
        s.accelX = 0.15 * std::sin(time * 0.7);
        // A stop at 0.6 g for two seconds every ten minutes.
        const double intoStop = std::fmod(time, 600) - 300;
        if (intoStop >= 0 && intoStop < 2) {
            s.speedKmh = std::max(0.0, 40 - 21 * intoStop * 3.6);
            s.accelX = 0.6;
        }
        s.accelY = 0.1 * std::cos(time * 1.1);
        s.accelZ = 1.0 + 0.05 * std::sin(time * 3.1);
        t.samples << s;
    }
    return t;
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    const int width = argc > 2 ? std::atoi(argv[1]) : 980;
    const int height = argc > 2 ? std::atoi(argv[2]) : 96;
    const int runs = argc > 3 ? std::atoi(argv[3]) : 200;

    SpeedChart chart;
    chart.resize(width, height);
    QElapsedTimer clock;
    clock.start();
    chart.setTrack(hourAt10Hz());
    chart.setDuration(3600);
    const double setMs = clock.nsecsElapsed() / 1e6;

    QImage target(width, height, QImage::Format_ARGB32_Premultiplied);
    std::vector<double> full, resized, cursor;
    for (int k = 0; k < runs; ++k) {
        // One pixel narrower and back: new columns and a new layer each time.
        chart.resize(width - 1, height);
        clock.restart();
        {
            QPainter p(&target);
            chart.render(p);
        }
        resized.push_back(clock.nsecsElapsed() / 1e6);
        chart.resize(width, height);
        {
            QPainter p(&target);
            chart.render(p);
        }
        chart.invalidate();
        chart.setPosition(k * 3600.0 / runs);
        clock.restart();
        {
            QPainter p(&target);
            chart.render(p);
        }
        full.push_back(clock.nsecsElapsed() / 1e6);
        chart.setPosition(k * 3600.0 / runs + 7);
        clock.restart();
        {
            QPainter p(&target);
            chart.render(p);
        }
        cursor.push_back(clock.nsecsElapsed() / 1e6);
    }
    const double picture = 1000.0 / 30;
    std::printf("chart %d x %d, 36000 samples (1 h at 10 Hz), %zu marks\n", width, height,
                size_t(chart.marks().size()));
    std::printf("track taken (scales, G-force, marks): %.2f ms\n", setMs);
    std::printf("full redraw      median %.3f ms  max %.3f ms  = %.3f of the 2 ms budget, "
                "%.4f of one picture at 30 fps\n",
                median(full), *std::max_element(full.begin(), full.end()), median(full) / 2,
                median(full) / picture);
    std::printf("after a resize   median %.3f ms  max %.3f ms  = %.3f of the 2 ms budget, "
                "%.4f of one picture at 30 fps\n",
                median(resized), *std::max_element(resized.begin(), resized.end()),
                median(resized) / 2, median(resized) / picture);
    std::printf("playback redraw  median %.3f ms  max %.3f ms  = %.3f of the 2 ms budget, "
                "%.4f of one picture at 30 fps\n",
                median(cursor), *std::max_element(cursor.begin(), cursor.end()), median(cursor) / 2,
                median(cursor) / picture);
    return 0;
}
