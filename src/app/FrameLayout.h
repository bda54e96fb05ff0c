#pragma once

#include <QRect>
#include <array>

// Where the main window puts each of its children, computed from the window size alone so
// the arithmetic can be checked without a window.
struct FrameLayout
{
    // Buttons in their creation order.
    enum Button
    {
        Open,
        Play,
        Stop,
        Screenshot,
        Fullscreen,
        Exit,
        Settings,
        ButtonCount
    };

    QRect videoView;
    QRect infoView;
    QRect mapWidget;
    QRect listWidget;
    std::array<QRect, ButtonCount> buttons;
    QRect chart;       // the speed chart strip; empty while it is hidden
    QRect chartButton; // the small button that shows and hides it
    QRect telemetry;   // the car's telemetry line; empty while it is hidden
};

// Normal state: the picture with the information panel below it on the left, map and
// playlist stacked in a 300 pixel column on the right, a 40 pixel row of buttons at the
// bottom. Full screen: the picture covers everything and every other child gets an empty
// rectangle.
// With `chart`, the speed chart takes a strip off the bottom of the picture area: a fifth of
// its height, within 70 to 150 pixels. The chart's button sits at the strip's top right corner,
// or while the strip is hidden just below the picture's bottom right (in the telemetry line, or
// over the panel's top right corner), never over the picture.
// Full screen with `controls` (while the mouse moves), the panel with the seek bar and the
// times takes the bottom 200 pixels below the picture.
// With `telemetry` (not in full screen), the telemetry line takes 20 pixels: the top of the
// chart's strip while the chart shows, else the bottom of the picture area, the chart's button
// then at its right end.
FrameLayout frameLayout(int width, int height, bool fullScreen, bool chart = false,
                        bool controls = false, bool telemetry = false);
