#pragma once
// Waiting in a bench without spinning: the event loop sleeps between events.

#include <QElapsedTimer>
#include <QEventLoop>
#include <QObject>
#include <QTimer>

#include <functional>

namespace bench {

// Runs the event loop until `done` holds or `limitMs` pass, calling `look` every 20 ms. The loop
// sleeps between events, so the wait itself costs nothing.
inline void waitUntil(const std::function<bool()> &done, const std::function<void()> &look,
                      int limitMs)
{
    QEventLoop loop;
    QTimer tick;
    QElapsedTimer wall;
    wall.start();
    QObject::connect(&tick, &QTimer::timeout, &loop, [&] {
        if (look)
            look();
        if (done() || wall.elapsed() > limitMs)
            loop.quit();
    });
    tick.start(20);
    if (!done())
        loop.exec();
}

} // namespace bench
