#pragma once

#include "gps/TrackSample.h"

#include <QWidget>

// One line over the speed chart with what a car reports of itself at the playback position:
// gear, accelerator pedal, brake, blinkers, steering wheel angle and Autopilot state (the
// telemetry some cars write into their video). Shown only for a track that has it.
class TelemetryStrip : public QWidget
{
    Q_OBJECT
public:
    explicit TelemetryStrip(QWidget *parent = nullptr);

    void setTrack(const Track &track);
    void clear() { setTrack(Track()); }
    void setDuration(double seconds);
    void setPosition(double seconds);
    // Some sample of the track carries the car's state.
    bool hasTelemetry() const { return _hasTelemetry; }
    // The line for a sample, in the language loaded (empty for a sample without the state).
    static QString text(const TrackSample &sample);
    QString shownText() const { return _text; }
    void retranslate();

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void follow();

    Track _track;
    bool _hasTelemetry = false;
    double _duration = 0, _position = 0;
    int _sample = -2; // shown; -2 none yet
    QString _text;
};
