#pragma once

#include "gps/TrackSample.h"

#include <QVector>
#include <QWidget>

class QLabel;
class QLCDNumber;
class QMeter;
class VcSlider;

// The strip under the picture: the speed gauge, six drive readouts with captions (current
// latitude, longitude and speed; maximum and average speed and distance of the recording),
// the elapsed and total time and the seek slider. The readouts follow the "Speed" setting:
// 1 means mph and miles, anything else km/h and km.
class VideoInfoView : public QWidget
{
    Q_OBJECT
public:
    explicit VideoInfoView(QWidget *parent = nullptr);
    ~VideoInfoView() override;

    // Playback position and recording length in seconds; negative or non-finite values are
    // ignored. Moves the slider unless the user holds it, and shows the matching sample.
    void updateTime(double current, double duration);
    // Times to "00:00", slider to 0, readouts and gauge to zero, track emptied, marks removed.
    void reset();
    // Times (seconds on the slider's time line) marked under the seek bar, e.g. a card event's.
    void setEventMarks(const QVector<double> &times);
    // The range chosen for export (seconds on the slider's time line), shaded on the slider;
    // from >= to: none.
    void setExportRange(double from, double to);
    // Keeps the recording's samples (shared, not copied) and shows their statistics; where they
    // carry times in the recording, the readouts show the latest sample not after the
    // playback position.
    void setCameraTrack(const Track &track);
    // The recording shown, for its date and time where the track has no clock; `start` is
    // where it begins on the slider's time line (a trip's later clip starts after 0).
    void setClipPath(const QString &path, double start = 0);
    // Re-reads the "TimeDisplay" setting (see TrackDateTime.h).
    void applyTimeDisplay();
    // Sets the captions again after a language change; numbers stay as they are.
    void retranslate();
    // Re-reads the speed unit: gauge units, distance caption and statistics follow at once,
    // the current speed at the next position update.
    void applySpeedUnit();

    // "mm:ss", or "hh:mm:ss" from one hour on, of a time rounded to whole seconds.
    static QString timeText(double seconds);

signals:
    // The user asks to continue playback at this time (seconds).
    void videoTimeChanged(double time);
    // A Shift-drag on the slider marks this range for export (seconds).
    void exportRangeDragged(double from, double to);

protected:
    void resizeEvent(QResizeEvent *event) override;

private slots:
    void _onSliderPressed();
    void _onSliderMoved(int position);
    void _onSliderReleased();

private:
    enum Readout
    {
        Latitude,
        Longitude,
        Speed,
        MaxSpeed,
        AverageSpeed,
        Distance,
        ReadoutCount
    };

    void configureReadouts();
    void readSpeedUnit();
    void setCaptions();
    void setDistanceCaption();
    // The gauge's unit, scale and word in the unit and language chosen.
    void setGaugeUnit();
    void showStatistics();
    void showSample(double current, double duration);
    void setTimeTexts(double current, double total);
    void showText(QLabel *label, const QString &text);
    void fitLabel(QLabel *label);
    void showDateTime(int index, double current);
    void layoutTimeRow();
    void placeEventMarks();

    QMeter *gauge;
    QLabel *captions[ReadoutCount];
    QLCDNumber *readouts[ReadoutCount];
    QLabel *currentLabel;
    QLabel *totalLabel;
    QLabel *dateTimeLabel; // present moment's date and time; takes room only when shown
    VcSlider *slider;
    bool sliderPressed = false; // between the slider's pressed and released notifications
    double currentTime = 0;     // last position shown, seconds
    double duration = 0;        // last length shown, seconds
    QVector<double> eventTimes; // marked on the slider, placed again when the length changes
    double rangeFrom = -1, rangeTo = -1; // the export range, placed again likewise

    Track samples; // the one copy of the track, shared with the window's other holders
    int speedUnit = 1;
    int timeDisplay = 0;
    QString clipPath;
    double clipStart = 0; // of clipPath, on the slider's time line
};
