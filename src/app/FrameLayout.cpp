/*
 * Turns a window size and four flags into rectangles by plain arithmetic, keeping no state between
 * calls. Full screen is settled first and returns early. Otherwise the fixed areas are set, then
 * the telemetry line or chart strip is cut from the picture's height.
 */
#include "app/FrameLayout.h"

FrameLayout frameLayout(int width, int height, bool fullScreen, bool chart, bool controls,
                        bool telemetry)
{
    FrameLayout layout; // QRect() is (0, 0, 0, 0)
    if (fullScreen) {
        const int panel = controls ? 200 : 0;
        layout.videoView = QRect(0, 0, width, height - panel);
        if (controls)
            layout.infoView = QRect(0, height - panel, width, panel);
        return layout;
    }
    const int column = 300;
    const int buttonRow = 40;
    const int half = (height - buttonRow) / 2;
    layout.videoView = QRect(0, 0, width - column, height - 240);
    layout.infoView = QRect(0, height - 240, width - column, 200);
    layout.mapWidget = QRect(width - column, 0, column, half);
    layout.listWidget = QRect(width - column, half, column, half);
    // 325 is the 300 pixel column plus five gaps of 5. At a width of 1280 each button gets 955 / 6
    // = 159, and the sixth ends at 979, within the 980 left of the column.
    const int buttonWidth = (width - 325) / 6;
    for (int k = FrameLayout::Open; k <= FrameLayout::Exit; ++k)
        layout.buttons[k] =
            QRect(k * (buttonWidth + 5), height - buttonRow, buttonWidth, buttonRow);
    layout.buttons[FrameLayout::Settings] =
        QRect(width - column, height - buttonRow, column, buttonRow);

    const int line = 20;
    if (telemetry && !chart) {
        // Done before picture is copied, so the chart button is placed from the shortened height.
        layout.videoView.setHeight(layout.videoView.height() - line);
        layout.telemetry = QRect(0, layout.videoView.bottom() + 1, layout.videoView.width(), line);
    }
    const QRect picture = layout.videoView;
    const QSize button(26, 18);
    if (chart) {
        const int strip = qBound(70, picture.height() / 5, 150);
        layout.videoView.setHeight(picture.height() - strip);
        layout.chart = QRect(picture.left(), layout.videoView.bottom() + 1, picture.width(), strip);
        layout.chartButton = QRect(
            QPoint(layout.chart.right() - button.width() - 2, layout.chart.top() + 1), button);
        if (telemetry) {
            layout.telemetry = QRect(layout.chart.topLeft(), QSize(layout.chart.width(), line));
            // setTop keeps the bottom edge, so the chart shrinks, from 96 to 76 in a 720 pixel
            // high window. The button, placed earlier, stays in the telemetry line.
            layout.chart.setTop(layout.chart.top() + line);
        }
    } else {
        // Just below the picture: at the telemetry line's end, else over the panel's top right
        // corner. Over the picture the cameras' own windows would cover it.
        layout.chartButton = QRect(
            QPoint(picture.right() - button.width() - 2, layout.videoView.bottom() + 2), button);
    }
    return layout;
}
