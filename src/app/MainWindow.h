#pragma once

#include "settings/VcSettingDelegate.h"

#include <QMainWindow>
#include <QString>

class LxVideoView;
class QPushButton;
class TripController;
class TripListWidget;
class VcFFPlayer;
class VcMapWidget;
class VcVideoInfo;
class VcVideoListWidget;
class VideoInfoView;

// The one window of the player: picture, information panel, map, playlist and a row of
// seven buttons, all placed by hand in layoutChildren(). It owns the engine, wires the panels
// to it, runs the playback commands and takes the settings dialog's reports. Every key
// released inside the window reaches keyReleaseEvent(), whichever child has the focus, and
// every drag onto it reaches its own drag handlers; dialogs and menus of the program keep
// their own keys. GUI thread only, except playerCallback().
class MainWindow : public QMainWindow, public VcSettingDelegate
{
    Q_OBJECT
public:
    explicit MainWindow(QWidget *parent = nullptr);
    ~MainWindow() override;

    // Places every child for a window of the given size.
    void layoutChildren(int width, int height);
    // Opens a recording: stops the engine, empties panel and map, loads the GPS track into
    // both, shows the picture area and starts playback; the buttons follow the outcome.
    void openVideo(const QString &path);

    // Scans a camera card's folder in the background into the trip list.
    void addFolder(const QString &folder);

    // Sets every text of the window and its panels again after a language change.
    void retranslate();

    void onMapChanged(int map) override;
    void onLanguageChanged(const QString &language) override;
    void onSpeedUnitChanged(int unit) override;
    void onGPSCorrectionChanged(int correction) override;

    // The parts, for inspection.
    LxVideoView *videoView() const { return _videoView; }
    VideoInfoView *infoView() const { return _infoView; }
    VcMapWidget *mapWidget() const { return _mapWidget; }
    VcVideoListWidget *listWidget() const { return _listWidget; }
    VcFFPlayer *player() const { return _player; }
    TripListWidget *tripList() const { return _tripList; }
    TripController *trips() const { return _trips; }
    const QString &filePath() const { return _filePath; }

signals:
    // Emitted by playerCallback() from the engine's presentation thread; delivered queued.
    void _playerPlaying(int type, double current, double duration);

public slots:
    void _onClickOpenButton(bool clicked);
    void _onClickPlayButton(bool clicked);
    void _onClickStopButton(bool clicked);
    void _onClickScreenshotButton(bool clicked);
    void _onClickFullscreenButton(bool clicked);
    void _onClickExitButton(bool clicked);
    void _onClickSettingsButton(bool clicked);
    void _onPlayerPlaying(int type, double current, double duration);
    void _onVideoTimeChanged(double time);
    void _onDoubleClickVideoInfo(VcVideoInfo &videoInfo);
    void _onDoubleClickVideoView(int button, double x, double y);

protected:
    void keyReleaseEvent(QKeyEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dropEvent(QDropEvent *event) override;
    void changeEvent(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void initUi();
    void setPlayingState();
    void setPausedState();
    void setStoppedState();
    // Pause when playing, else play; the play button's second and third steps.
    void togglePause();
    // Logo, panel and map back to their empty state after the engine has stopped.
    void showStopped();
    // True while the engine holds an opened recording.
    bool _hasOpenedFile() const;
    // The playing trip's route on the map, the current clip's part stronger.
    void showTripRoute();

    LxVideoView *_videoView;
    VideoInfoView *_infoView;
    VcMapWidget *_mapWidget;
    VcVideoListWidget *_listWidget;
    TripListWidget *_tripList;     // shown above the playlist once a card is added
    TripController *_trips;        // owned as a Qt child
    VcFFPlayer *_player = nullptr; // owned; stopped and deleted by the destructor

    QPushButton *_openButton;
    QPushButton *_playButton;
    QPushButton *_stopButton;
    QPushButton *_screenshotButton;
    QPushButton *_fullscreenButton;
    QPushButton *_exitButton;
    QPushButton *_settingsButton;
    QString _filePath;    // current recording; empty until the first load
    int _lastSecond = -1; // whole second of the last time update passed to the panels
};
