#pragma once

#include "gps/TrackSample.h"
#include "settings/VcSettingDelegate.h"

#include <QElapsedTimer>
#include <QMainWindow>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QVector>

#include <functional>
#include <optional>

class ColourPanel;
class LxVideoView;
class NoticeOverlay;
class PlaybackSession;
class QPushButton;
class SecondCamera;
class TripController;
class TripListWidget;
class QTimer;
class QToolButton;
class SpeedChart;
class TelemetryStrip;
class TrackReader;
class VcFFPlayer;
class VcMapWidget;
class VcSettingDialog;
class VcVideoInfo;
class VcVideoListWidget;
class VcVideoView;
class VideoInfoView;

// The one window of the player: picture, information panel, map, playlist and a row of
// seven buttons, all placed by hand in layoutChildren(). The playback session (which owns the
// engine and decides what plays) is shown by the panels, and its commands sit behind one
// table of keys; the window takes the settings dialog's reports. Every key pressed or
// released inside the window reaches the key table, whichever child has the focus, and every
// drag onto it reaches its own drag handlers; dialogs and menus of the program keep their own
// keys. GUI thread only.
class CameraRegions;
class RegionPanel;
class CropOverlay;
class ExportDialog;
class ExportJob;
class ExportProgress;
class ExportRange;
struct Trip;
class TripTimeline;

class MainWindow : public QMainWindow, public VcSettingDelegate
{
    Q_OBJECT
public:
    explicit MainWindow(QWidget *parent = nullptr);
    ~MainWindow() override;

    // Places every child for a window of the given size.
    void layoutChildren(int width, int height);
    // Opens a recording through the session: panel and map are emptied, the GPS track is
    // loaded into both, the picture area shown and playback started; the buttons follow the
    // outcome.
    void openVideo(const QString &path);

    // Lines saying why recordings given to the window cannot be played, over the picture.
    void showProblems(const QStringList &lines);

    // Scans a camera card's folder in the background into the trip list. With `startTrip`,
    // its first trip plays once scanned unless a recording plays by then.
    void addFolder(const QString &folder, bool startTrip = false);

    // Sets every text of the window and its panels again after a language change.
    void retranslate();

    void onMapChanged(int map) override;
    void onMapTilesChanged(const QString &path) override;
    void onMirrorSideCamerasChanged(bool mirrored) override;
    void onLanguageChanged(const QString &language) override;
    void onSpeedUnitChanged(int unit) override;
    void onGPSCorrectionChanged(int correction) override;

    // The parts, for inspection.
    LxVideoView *videoView() const { return _videoView; }
    VideoInfoView *infoView() const { return _infoView; }
    VcMapWidget *mapWidget() const { return _mapWidget; }
    VcVideoListWidget *listWidget() const { return _listWidget; }
    SpeedChart *chart() const { return _chart; }
    TelemetryStrip *telemetryStrip() const { return _telemetry; }
    void toggleTelemetry();
    VcFFPlayer *player() const;
    PlaybackSession *session() const { return _session; }
    TripListWidget *tripList() const { return _tripList; }
    TripController *trips() const { return _trips; }
    SecondCamera *cameras() const { return _cameras; }
    TrackReader *trackReader() const { return _trackReader; }
    // The current recording's track once its read has reported; empty before.
    const Track &track() const { return _track; }
    const QString &filePath() const { return _filePath; }

    // Playback commands behind the keys (MainWindowControls.cpp). Seek, speed and volume show
    // a note over the picture. Speed, volume and mute also apply without an opened recording
    // (to the next one); the others then do nothing.
    void seekBy(double seconds);
    void seekToStart();
    void seekToEnd();                // the last picture, paused
    void stepPicture(int direction); // one picture forward (+1) or back (-1); pauses first
    void changeSpeed(int direction); // one step of speedSteps() down (-1) or up (+1)
    void resetSpeed();
    void changeVolume(int percent); // by that many points, within 0..100; unmutes
    void toggleMute();
    // The previous (-1) or next (+1) trip while one plays (its moment with `moment`), else the
    // playlist's recording.
    void openNeighbour(int direction, bool moment = false);
    // Runs the key table's command of a key press (or release); false when the key has none.
    bool runKeyCommand(const QKeyEvent *event, bool release = false);

    static const QVector<double> &speedSteps();
    double playbackSpeed() const { return _speed; }
    int volumePercent() const { return _volumePercent; }
    bool isMuted() const { return _muted; }
    NoticeOverlay *noticeOverlay() const { return _overlay; }

    // Zoom and colour (MainWindowZoom.cpp). `+` / `-`: a step in or out on the view under the
    // pointer, around it (else the big view around its centre); `0` resets that view.
    void zoomPicture(int direction);
    void resetZoom();
    // `b`: the brightness, contrast and gamma panel, shown or hidden; made when first shown.
    void toggleColourPanel();
    ColourPanel *colourPanel() const { return _colourPanel; }

public slots:
    void _onClickOpenButton(bool clicked);
    void _onClickPlayButton(bool clicked);
    void _onClickStopButton(bool clicked);
    void _onClickScreenshotButton(bool clicked);
    void _onClickFullscreenButton(bool clicked);
    void _onClickExitButton(bool clicked);
    void _onClickSettingsButton(bool clicked);
    // The session's reports: a picture shown (on its time line), the end, a damaged end.
    void _onPositionChanged(double time, double duration);
    void _onFinished();
    void _onReadFailed();
    void _onVideoTimeChanged(double time);
    void _onDoubleClickVideoInfo(VcVideoInfo &videoInfo);
    void _onDoubleClickVideoView(int button, double x, double y);

protected:
    void keyReleaseEvent(QKeyEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dropEvent(QDropEvent *event) override;
    void changeEvent(QEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // Controls (MainWindowControls.cpp): overlay, stored volume, title, speed status.
    void initControls();
    // Called by openVideo() once the engine has tried the recording.
    void controlsOpened(const QString &path, bool opened);
    void applyVolume();
    void applySpeed();
    void stepEngine(int direction);
    void showLastPicture();
    void showSpeedStatus(double current, double duration);
    // After a recording ended (the engine closed): opens it again for a key that needs it;
    // true when a recording is open afterwards.
    bool reopenEnded();
    void activateFocusedRow();
    // The key table: each key with the modifiers it takes, whether it repeats while held and
    // whether it acts on release (Space, so that a held Space does not toggle on and off).
    struct KeyBinding
    {
        int key;
        int modifiers; // a Qt::KeyboardModifiers value, or kAnyModifiers
        bool repeats;
        bool onRelease;
        std::function<void()> run;
    };
    static constexpr int kAnyModifiers = -1;
    void initKeyTable();
    QVector<KeyBinding> _keyTable;

    void initUi();
    void setPlayingState();
    void setPausedState();
    void setStoppedState();
    // Pause when playing, else play; the play button's second and third steps.
    void togglePause();
    // Logo, panel and map back to their empty state after the engine has stopped.
    void showStopped();
    // The track read in the background has arrived: panel, map and chart show it.
    void applyTrack(const QString &path, const Track &track);
    // The route on the map, in the unit and language chosen.
    void showRoute();
    // Panel and map follow playback position `current`; marker and readouts move when the
    // sample shown changes, the times once a second.
    void followPlayback(double current, double duration);
    // The idle picture and the reason a recording could not be opened (a language key).
    void showOpenFailure(const QString &path, const char *key, const QString &detail = QString());
    // The speed chart: made after the buttons, shown under the picture while a track is
    // loaded and the user has not hidden it (key c, its button; kept in "ShowChart").
    void initChart();
    bool chartShown() const;
    void toggleChart();
    // The playlist's "Export track…": asks where, writes the recordings' tracks there.
    void exportTrack(const QStringList &recordings);
    // Shift+S: the plain screenshot and beside it "<name>_data.jpg" with date, time, position
    // and speed in a band under the picture. Returns the second file's path (empty: none).
    QString saveDataScreenshot();
    // Key n: playback continues at the next hard-braking mark after the present position.
    void jumpToNextMark();
    // True while the engine holds an opened recording.
    bool _hasOpenedFile() const;
    // The playing trip's route on the map, the current clip's part stronger.
    void showTripRoute();
    // The session's clip changes: what showed the last one is reset, the new one is shown.
    void onClipStarting(const QString &path);
    void onClipOpened(const QString &path);
    // While a trip plays, the panel and the chart show the trip's route on its time line.
    void showTimelineTrack();
    // A card's scan ended: a card without recordings says so; the recording playing follows
    // its trip, or a card given to start does.
    void onScanFinished(const QString &folder, int clips, int trips);
    // Full screen: the seek bar and the times for two seconds from the last mouse move.
    void showFullScreenControls();
    QTimer *_controlsTimer = nullptr;

    LxVideoView *_videoView;
    VideoInfoView *_infoView;
    VcMapWidget *_mapWidget;
    VcVideoListWidget *_listWidget;
    TripListWidget *_tripList;                 // shown above the playlist once a card is added
    TripController *_trips;                    // owned as a Qt child
    SecondCamera *_cameras;                    // the engine's picture sink; a Qt child
    PlaybackSession *_session = nullptr;       // owned; deleted first by the destructor
    bool _ended = false;                       // the recording played to its end and was closed
    QPointer<VcSettingDialog> _settingsDialog; // open while shown; deletes itself on close
    QStringList _startFolders;                 // cards whose first trip starts once scanned
    int _timelineTrip = -1; // the trip whose time line the panel and the chart show

    QPushButton *_openButton;
    QPushButton *_playButton;
    QPushButton *_stopButton;
    QPushButton *_screenshotButton;
    QPushButton *_fullscreenButton;
    QPushButton *_exitButton;
    QPushButton *_settingsButton;
    QString _filePath;    // current recording; empty until the first load
    int _lastSecond = -1; // whole second of the last time update passed to the panels

    // Controls state; GUI thread.
    NoticeOverlay *_overlay = nullptr; // child of the video area
    double _speed = 1.0;
    int _volumePercent = 100;
    bool _muted = false;
    double _seekTarget = 0;   // the last key seek's target ...
    QElapsedTimer _seekClock; // ... and since when; invalid after other commands
    int _lastSample = -1;     // sample shown by the last update passed to the panels
    TrackReader *_trackReader;
    SpeedChart *_chart = nullptr;
    TelemetryStrip *_telemetry = nullptr; // over the chart, for tracks with a car's telemetry
    bool _telemetryWanted = true;
    QToolButton *_chartButton = nullptr;
    bool _chartWanted = true;
    Track _track; // the current recording's, once read

    // Regions to blur (MainWindowRegions.cpp): the model, the boxes over the picture and the
    // small window with their list; made when first shown.
    void toggleRegions();
    void showRegionCamera();
    // The export range, on the front recording's own seconds, as the span regions are
    // followed and found over.
    void applyRegionRange();
    CameraRegions *_regions = nullptr;   // every camera's; a child
    RegionPanel *_regionPanel = nullptr; // a tool window of this one

    void initZoom();
    // The picture view under the mouse pointer (small views first: they lie over the big
    // one) and the pointer's place in it; else the big view and no place.
    VcVideoView *viewUnderPointer(std::optional<QPointF> &at) const;
    // Another recording (not the next clip of the trip playing) starts unzoomed.
    void resetAllZooms();
    ColourPanel *_colourPanel = nullptr; // a tool window of this one
public:
    // Exporting a range (MainWindowExport.cpp): `i` / `o` mark it on the time line shown, a
    // Shift-drag on the chart or the seek bar too, Escape clears it; `e` opens the dialog for
    // it, the chart's and the trip list's menus for a moment or a whole trip. The job runs in
    // the background with its strip over the picture.
    ExportRange *exportRange() const { return _exportRange; }
    ExportDialog *exportDialog() const;
    ExportJob *exportJob() const { return _exportJob; }
    ExportProgress *exportProgress() const { return _exportProgress; }
    void markExportIn();
    void markExportOut();
    // False when no range was set.
    bool clearExportRange();
    // Escape out of full screen: a crop being drawn is given up, else the range cleared.
    void exportEscape();
    // Over the picture while the dialog's crop is drawn (null before the first time).
    CropOverlay *cropOverlay() const { return _cropOverlay; }
    // The export range around `moment` (seconds of the time line), by the settings' spans.
    void markExportAround(double moment);
    // The dialog for the range marked (none marked: the whole time line).
    void openExportDialog();
    // The dialog for a listed trip's moment, or the whole trip (moment -1).
    void openExportDialogFor(int trip, int moment);
    // Before the program ends: true when no export runs, or the user agrees to stop it.
    bool exportMayEnd();

private:
    void initExport();
    void retranslateExport();
    void showExportRange();
    void placeExportProgress();
    // The time line changed to another trip or recording: the range belonged to the old one.
    void followExportTimeline();
    void openExportDialog(const Trip *trip, const TripTimeline &timeline, const QString &recording,
                          double from, double to);
    void startExport();
    void drawExportCrop();
    void endExportCrop(const QRect &crop, bool chosen);
    void showChartMenu(double time, const QPoint &globalPos);
    void showTripMenu(int trip, int moment, const QPoint &globalPos);
    ExportRange *_exportRange = nullptr;
    ExportJob *_exportJob = nullptr;
    ExportProgress *_exportProgress = nullptr; // over the bottom of the picture
    QPointer<ExportDialog> _exportDialog;      // open while shown; deletes itself on close
    CropOverlay *_cropOverlay = nullptr;       // child of the video area
    QString _exportTimeline;                   // what the range's time line belongs to
};
