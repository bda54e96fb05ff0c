#include "app/MainWindow.h"

#include "app/DataScreenshot.h"
#include "app/FrameLayout.h"
#include "app/RecentFolder.h"
#include "app/StartupFiles.h"
#include "app/TrackExportFile.h"
#include "app/TrackReader.h"
#include "colour/ColourPanel.h"
#include "config/DebugLog.h"
#include "config/SpeedUnit.h"
#include "config/VcConfigure.h"
#include "config/VcFileUtils.h"
#include "dashboard/SpeedChart.h"
#include "dashboard/TelemetryStrip.h"
#include "dashboard/VcMapWidget.h"
#include "dashboard/VideoInfoView.h"
#include "gps/TrackTimeline.h"
#include "library/VcVideoInfo.h"
#include "library/VcVideoListWidget.h"
#include "media/ClipName.h"
#include "media/RecordingFiles.h"
#include "media/VcFFPlayer.h"
#include "session/PlaybackSession.h"
#include "settings/PathText.h"
#include "settings/VcLanguage.h"
#include "settings/VcSettingDialog.h"
#include "trips/CardScan.h"
#include "trips/SecondCamera.h"
#include "trips/TripController.h"
#include "trips/TripListWidget.h"
#include "video/LxVideoView.h"
#include "video/NoticeOverlay.h"
#include "video/VcVideoView.h"

#include <QApplication>
#include <QDateTime>
#include <QDebug>
#include <QDesktopServices>
#include <QDialogButtonBox>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QKeyEvent>
#include <QMessageBox>
#include <QMimeData>
#include <QPushButton>
#include <QScreen>
#include <QStandardPaths>
#include <QTimer>
#include <QToolButton>
#include <QUrl>
#include <cmath>

MainWindow::MainWindow(QWidget *parent) : QMainWindow(parent)
{
    _videoView = new LxVideoView(this);
    _infoView = new VideoInfoView(this);
    _mapWidget = new VcMapWidget(this);
    _listWidget = new VcVideoListWidget(this);

    _openButton = new QPushButton(this);
    _playButton = new QPushButton(this);
    _stopButton = new QPushButton(this);
    _screenshotButton = new QPushButton(this);
    _fullscreenButton = new QPushButton(this);
    _exitButton = new QPushButton(this);
    _settingsButton = new QPushButton(this);
    // After the panels and buttons, so it stays above the picture area.
    _tripList = new TripListWidget(this);
    _tripList->hide();
    _trips = new TripController(_tripList, this);
    _openButton->setObjectName("openButton");
    _playButton->setObjectName("playButton");
    _stopButton->setObjectName("stopButton");
    _screenshotButton->setObjectName("screenshotButton");
    _fullscreenButton->setObjectName("fullscreenButton");
    _exitButton->setObjectName("exitButton");
    _settingsButton->setObjectName("settingsButton");
    _trackReader = new TrackReader(this);
    connect(_trackReader, &TrackReader::trackRead, this, &MainWindow::applyTrack);

    initUi();
    initChart();
    _controlsTimer = new QTimer(this);
    _controlsTimer->setSingleShot(true);
    _controlsTimer->setInterval(2000);
    connect(_controlsTimer, &QTimer::timeout, this, [this] { layoutChildren(width(), height()); });
    // Room for the panels down to a quarter HD screen.
    setMinimumSize(960, 540);
    resize(1280, 720);
    // The picture is a native window drawn above the logo: until something plays, the logo.
    // Once the window is up, so the picture's window has been shown and laid out first.
    QTimer::singleShot(0, this, [this] {
        if (!_hasOpenedFile())
            _videoView->showLogo();
    });

    _session = new PlaybackSession(this);
    // Front pictures pass through the second camera's view, which keeps its stream in step.
    _cameras = new SecondCamera(_videoView, _tripList, this);
    _session->setPictureSink(_cameras);
    connect(_session, &PlaybackSession::clipStarting, this, &MainWindow::onClipStarting);
    connect(_session, &PlaybackSession::clipOpened, this, &MainWindow::onClipOpened);
    connect(_session, &PlaybackSession::openFailed, this,
            [this](const QString &path, const QByteArray &key, const QString &detail) {
                // A read for the previous recording must not fill the panels; a file without
                // pictures may still hold a track, whose route is then shown.
                if (key != "error_no_picture")
                    _trackReader->cancel();
                showOpenFailure(path, key.constData(), detail);
                controlsOpened(path, false);
            });
    connect(_session, &PlaybackSession::positionChanged, this, &MainWindow::_onPositionChanged);
    connect(_session, &PlaybackSession::finished, this, &MainWindow::_onFinished);
    connect(_session, &PlaybackSession::readFailed, this, &MainWindow::_onReadFailed);
    connect(_session, &PlaybackSession::tripChanged, this, [this](int trip, int moment) {
        if (trip >= 0)
            _tripList->markPlaying(trip, moment);
    });
    connect(_trips, &TripController::tripsChanged, this, [this] {
        _timelineTrip = -1; // the route may have changed with the list
        _session->setTrips(_tripList->trips());
        if (_session->isPlayingTrip())
            _tripList->markPlaying(_session->playingTrip(), _session->playingMoment());
    });
    connect(_infoView, &VideoInfoView::videoTimeChanged, this, &MainWindow::_onVideoTimeChanged);
    connect(_listWidget, &VcVideoListWidget::onDoubleClickVideoInfo, this,
            &MainWindow::_onDoubleClickVideoInfo);
    connect(_trips, &TripController::scanFinished, this, &MainWindow::onScanFinished);
    connect(_tripList, &TripListWidget::tripActivated, this,
            [this](int trip, int moment) { _session->play(trip, moment); });
    connect(_listWidget, &VcVideoListWidget::notice, this,
            [this](const QString &text) { _overlay->showError(text); });
    connect(_trips, &TripController::clipsLeftOut, this,
            [this](const QString &, const QStringList &paths) {
                QStringList names;
                for (const QString &path : paths.mid(0, 5))
                    names << QFileInfo(path).fileName();
                if (paths.size() > 5)
                    names << QStringLiteral("…");
                _overlay->showError(VcLanguage::translate("clips_left_out") + QLatin1Char('\n') +
                                    names.join(QLatin1Char('\n')));
            });
    connect(_listWidget, &VcVideoListWidget::exportTrackRequested, this, &MainWindow::exportTrack);

    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    const int x = screen.x() + (screen.width() - width()) / 2;
    const int y = screen.y() + (screen.height() - height()) / 2;
    setGeometry(x, y, width(), height());

    initControls();
    initZoom();
    initExport();
}

MainWindow::~MainWindow()
{
    qApp->removeEventFilter(this);
    // Closing the sound device may run queued events (a scan's end among them): nothing may
    // reach this half-destroyed window or start a recording on the engine going away.
    disconnect(_trips, nullptr, this, nullptr);
    disconnect(_session, nullptr, this, nullptr);
    disconnect(_tripList, nullptr, this, nullptr);
    // The engine's threads hand pictures to the view and notices to the session: they end
    // before either goes.
    delete _session;
    _session = nullptr;
}

VcFFPlayer *MainWindow::player() const
{
    return _session->player();
}

void MainWindow::initUi()
{
    _openButton->setText(VcLanguage::translate("open_file"));
    _playButton->setText(VcLanguage::translate("play"));
    _stopButton->setText(VcLanguage::translate("stop"));
    _screenshotButton->setText(VcLanguage::translate("screenshot"));
    _fullscreenButton->setText(VcLanguage::translate("fullscreen"));
    _exitButton->setText(VcLanguage::translate("exit"));
    _settingsButton->setText(VcLanguage::translate("settings"));

    connect(_openButton, &QPushButton::clicked, this, &MainWindow::_onClickOpenButton);
    connect(_playButton, &QPushButton::clicked, this, &MainWindow::_onClickPlayButton);
    connect(_stopButton, &QPushButton::clicked, this, &MainWindow::_onClickStopButton);
    connect(_screenshotButton, &QPushButton::clicked, this, &MainWindow::_onClickScreenshotButton);
    connect(_fullscreenButton, &QPushButton::clicked, this, &MainWindow::_onClickFullscreenButton);
    connect(_exitButton, &QPushButton::clicked, this, &MainWindow::_onClickExitButton);
    connect(_settingsButton, &QPushButton::clicked, this, &MainWindow::_onClickSettingsButton);

    // Nothing is loaded yet.
    _playButton->setEnabled(false);

    {
        VcConfigure configure;
        _mapWidget->setMapType(configure.getInt("Map", 2));
        _mapWidget->setCorrection(configure.getInt("GPSCorrection", 0));
        _mapWidget->setNoTilesText(VcLanguage::translate("map_no_tiles"));
        _mapWidget->setEstimateText(VcLanguage::translate("map_estimated_place"));
        const QString tiles = configure.getString("MapTiles", QString());
        QString error;
        if (!tiles.isEmpty() && !_mapWidget->setMbTiles(tiles, &error))
            qWarning("map tiles: %s", qUtf8Printable(error));
    }
    // A click on the route moves the picture there.
    connect(_mapWidget, &VcMapWidget::routeClicked, this, &MainWindow::_onVideoTimeChanged);

    connect(_videoView, &LxVideoView::onDoubleClicked, this, &MainWindow::_onDoubleClickVideoView);

    // A keyboard grab would also take the keys typed into the program's own dialogs (the
    // file dialog's name field, the settings dialog). Watching the application's key events
    // gives the window every key aimed at its own children and leaves other windows theirs.
    // The same watch brings drags over the map and the playlist to this window: the web
    // view would otherwise take a dropped recording and show it as a page.
    qApp->installEventFilter(this);
    setAcceptDrops(true);
}

void MainWindow::initChart()
{
    _chart = new SpeedChart(this);
    _chart->setObjectName("speedChart");
    _chart->hide();
    _chartButton = new QToolButton(this);
    _chartButton->setObjectName("chartButton");
    _chartButton->setText(QStringLiteral("▁▃▅"));
    _chartButton->setToolTip(VcLanguage::translate("speed_chart"));
    _chartButton->setFocusPolicy(Qt::NoFocus);
    // It sits over the chart's and the picture's own windows, so it needs one too.
    _chartButton->setAttribute(Qt::WA_DontCreateNativeAncestors);
    _chartButton->setAttribute(Qt::WA_NativeWindow);
    _chartButton->hide();
    _chartWanted = VcConfigure().getInt("ShowChart", 1) != 0;
    connect(_chart, &SpeedChart::seekRequested, this, &MainWindow::_onVideoTimeChanged);
    // The chart's pointer shows its place on the map.
    connect(_chart, &SpeedChart::hovered, this,
            [this](double time) { _mapWidget->showHoverAt(time, _chart->span()); });
    connect(_chartButton, &QToolButton::clicked, this, [this] { toggleChart(); });
    _telemetry = new TelemetryStrip(this);
    _telemetry->setObjectName("telemetryStrip");
    _telemetry->hide();
    _telemetryWanted = VcConfigure().getInt("ShowTelemetry", 1) != 0;
}

void MainWindow::toggleTelemetry()
{
    _telemetryWanted = !_telemetryWanted;
    VcConfigure().setInt("ShowTelemetry", _telemetryWanted ? 1 : 0);
    layoutChildren(width(), height());
}

void MainWindow::exportTrack(const QStringList &recordings)
{
    if (recordings.isEmpty())
        return;
    const QFileInfo first(recordings.first());
    QString filter = QStringLiteral("GPX (*.gpx)");
    const QString target = QFileDialog::getSaveFileName(
        this, VcLanguage::translate("export_track"),
        first.absoluteDir().filePath(first.completeBaseName() + QStringLiteral(".gpx")),
        QStringLiteral("GPX (*.gpx);;KML (*.kml);;GeoJSON (*.geojson);;CSV (*.csv);;"
                       "JSON lines (*.jsonl)"),
        &filter);
    if (target.isEmpty())
        return;
    // The format follows the name; a name without one of the suffixes gets the filter's.
    QString path = target;
    if (!hasTrackExportSuffix(path)) {
        const int open = filter.indexOf(QLatin1String("*."));
        path += filter.mid(open + 1, filter.indexOf(')') - open - 1);
    }
    QApplication::setOverrideCursor(Qt::WaitCursor);
    QString why;
    const TrackExportResult result = exportTrackFile(recordings, path, &why);
    QApplication::restoreOverrideCursor();
    if (result == TrackExportResult::NoTrack)
        QMessageBox::information(this, VcLanguage::translate("export_track"),
                                 VcLanguage::translate("export_no_track"));
    else if (result != TrackExportResult::Written)
        QMessageBox::warning(this, VcLanguage::translate("export_track"),
                             VcLanguage::translate("export_failed") + QStringLiteral("\n") + why);
}

QString MainWindow::saveDataScreenshot()
{
    if (!_videoView->videoView() || !_hasOpenedFile())
        return QString();
    const QString name = QDateTime::currentDateTime().toString("yyyyMMddHHmmss_zzz");
    const QString folder = VcFileUtils::screenshotFolder();
    const QString plain = QString("%1/%2.jpg").arg(folder, name);
    const QString data = QString("%1/%2_data.jpg").arg(folder, name);
    if (!_videoView->videoView()->saveJpeg(plain, {_filePath}))
        return QString();
    VcConfigure configure;
    const QStringList fields = dataBandFields(
        _track, player()->videoTime(), player()->duration(), _filePath,
        TimeDisplay(qBound(0, configure.getInt("TimeDisplay", 0), 2)), speedInMiles());
    if (!writeDataScreenshot(plain, data, fields))
        return QString();
    _overlay->showNote(QString("%1: %2").arg(VcLanguage::translate("screenshot_saved"), data));
    QDesktopServices::openUrl(QUrl::fromLocalFile(folder));
    return data;
}

bool MainWindow::chartShown() const
{
    return _chart && _chartWanted && _chart->hasTrack() && !isFullScreen();
}

void MainWindow::toggleChart()
{
    _chartWanted = !_chartWanted;
    VcConfigure().setInt("ShowChart", _chartWanted ? 1 : 0);
    layoutChildren(width(), height());
}

void MainWindow::jumpToNextMark()
{
    if (reopenEnded())
        _session->seekToNextMark();
}

void MainWindow::layoutChildren(int width, int height)
{
    const bool controls = isFullScreen() && _controlsTimer && _controlsTimer->isActive();
    const bool strip =
        !isFullScreen() && _telemetry && _telemetryWanted && _telemetry->hasTelemetry();
    const FrameLayout layout =
        frameLayout(width, height, isFullScreen(), chartShown(), controls, strip);
    auto place = [](QWidget *child, const QRect &rect) {
        if (child)
            child->setGeometry(rect);
    };
    place(_videoView, layout.videoView);
    place(_infoView, layout.infoView);
    place(_mapWidget, layout.mapWidget);
    place(_listWidget, layout.listWidget);
    if (!_tripList->isHidden()) {
        // The trips take the upper part of the playlist's place.
        const QRect all = layout.listWidget;
        const int tripsHeight = all.height() * 3 / 5;
        place(_tripList, QRect(all.x(), all.y(), all.width(), tripsHeight));
        place(_listWidget,
              QRect(all.x(), all.y() + tripsHeight, all.width(), all.height() - tripsHeight));
    }
    place(_openButton, layout.buttons[FrameLayout::Open]);
    place(_playButton, layout.buttons[FrameLayout::Play]);
    place(_stopButton, layout.buttons[FrameLayout::Stop]);
    place(_screenshotButton, layout.buttons[FrameLayout::Screenshot]);
    place(_fullscreenButton, layout.buttons[FrameLayout::Fullscreen]);
    place(_exitButton, layout.buttons[FrameLayout::Exit]);
    place(_settingsButton, layout.buttons[FrameLayout::Settings]);
    if (_chart) {
        _chart->setVisible(chartShown());
        _telemetry->setVisible(strip);
        place(_telemetry, layout.telemetry);
        place(_chart, layout.chart);
        _chartButton->setVisible(_chart->hasTrack() && !isFullScreen());
        place(_chartButton, layout.chartButton);
        _chartButton->raise();
    }
    placeExportProgress();
}

void MainWindow::openVideo(const QString &path)
{
    _session->open(path);
}

void MainWindow::onClipStarting(const QString &path)
{
    const bool sameRecording = path == _filePath;
    _filePath = path;
    _ended = false;
    // The other camera's clip opens once the front plays: its first pictures come first.
    _cameras->setClip(QString());
    // The playlist marks what plays, also after a drop or an automatic advance.
    _listWidget->selectVideo(path);
    // The next clip of the trip shown keeps the trip's time line in the panel and the chart.
    const bool sameTimeline = _session->isPlayingTrip() && _session->playingTrip() == _timelineTrip;
    // The zoom holds through the trip's joins and a reopen of the same recording.
    if (!sameTimeline && !sameRecording)
        resetAllZooms();
    if (!sameTimeline) {
        _timelineTrip = -1;
        _infoView->reset();
        _chart->clear();
        _telemetry->clear();
    }
    // A trip's later clip: its name's time counts from where it starts on the trip's line.
    _infoView->setClipPath(path, _session->isPlayingTrip() ? _session->tripTime(0) : 0);
    _mapWidget->initGpsInfo();
    _track = Track();
    layoutChildren(width(), height());
    _overlay->clear();
    // A clip of the trip playing shows the trip's route.
    if (_session->isPlayingTrip())
        showTripRoute();
    // The picture starts with the open; the track follows when its read reports (a failed
    // open cancels it and shows the logo again).
    _trackReader->start(path);
    _lastSecond = -1;
    _lastSample = -1;
    _videoView->showVideo();
}

void MainWindow::onClipOpened(const QString &path)
{
    if (_session->isPlaying())
        setPlayingState();
    else
        setPausedState();
    controlsOpened(path, true);
    if (_session->isPlayingTrip()) {
        _cameras->setClips(_session->otherCameras());
        showTimelineTrack();
    } else {
        // The playlist's next is opened ahead near the end, as a trip's next clip is.
        const VcVideoInfo next = _listWidget->nextVideoInfo(path);
        _session->setNextRecording(next.allFilesExist() ? next.videos.first().path : QString());
    }
}

void MainWindow::showTimelineTrack()
{
    const Track &route = _session->route();
    if (route.isEmpty() || _timelineTrip == _session->playingTrip())
        return;
    _timelineTrip = _session->playingTrip();
    _infoView->setCameraTrack(route);
    _chart->setTrack(route);
    _chart->setEventMarks(_session->eventTimes());
    _infoView->setEventMarks(_session->eventTimes());
    _chart->setDuration(_session->duration());
    _telemetry->setTrack(route);
    _telemetry->setDuration(_session->duration());
    layoutChildren(width(), height());
}

void MainWindow::addFolder(const QString &folder, bool startTrip)
{
    if (startTrip)
        _startFolders.append(QFileInfo(folder).absoluteFilePath());
    if (_tripList->isHidden()) {
        _tripList->show();
        layoutChildren(width(), height());
    }
    _trips->addFolder(folder);
}

void MainWindow::onScanFinished(const QString &folder, int clips, int trips)
{
    // Reported from an event loop run while a recording opens: decided once it is open.
    if (_session->isOpening()) {
        QTimer::singleShot(0, this, [=] { onScanFinished(folder, clips, trips); });
        return;
    }
    const bool start = _startFolders.removeAll(folder) > 0;
    if (clips == 0 || trips == 0) {
        _overlay->showError(QString("%1: %2").arg(VcLanguage::translate("error_no_recordings"),
                                                  QFileInfo(folder).fileName()));
        return;
    }
    if (_session->isPlayingTrip())
        return;
    // The recording playing is a clip of the card: its trip goes on from it.
    if (_hasOpenedFile() && _session->followTrip()) {
        if (_session->isPlayingTrip() && _filePath == _session->filePath()) {
            showTripRoute();
            showTimelineTrack();
            _cameras->setClips(_session->otherCameras());
        }
        return;
    }
    // A card given on the command line or dropped starts its first trip.
    const int first = _tripList->firstTripOf(folder);
    if (start && !_hasOpenedFile() && first >= 0)
        _session->play(first, 0);
}

void MainWindow::showTripRoute()
{
    const Track &route = _session->route();
    if (route.validCount() == 0)
        return;
    _mapWidget->showCameraTrack(route, speedInMiles());
    // The line again, with the clip playing as its stronger part.
    _mapWidget->runScript(QString("highlightPart(%1,%2);showPolyline();")
                              .arg(_session->partFirst())
                              .arg(_session->partFirst() + std::max(0, _session->partCount() - 1)));
    _mapWidget->playAt(_session->tripTime(0), _session->tripDuration());
}

void MainWindow::showOpenFailure(const QString &path, const char *key, const QString &detail)
{
    // Nothing will be drawn: the idle picture rather than a black area, the reason over it,
    // and no Play that would only fail again.
    _videoView->showLogo();
    setStoppedState();
    _playButton->setEnabled(false);
    QString text = QString("%1: %2").arg(VcLanguage::translate(key), QFileInfo(path).fileName());
    if (!detail.isEmpty())
        text += QString(" (%1)").arg(detail);
    _overlay->showError(text);
}

void MainWindow::showProblems(const QStringList &lines)
{
    if (!lines.isEmpty())
        _overlay->showError(lines.join(QLatin1Char('\n')));
}

void MainWindow::retranslate()
{
    _mapWidget->setNoTilesText(VcLanguage::translate("map_no_tiles"));
    _mapWidget->setEstimateText(VcLanguage::translate("map_estimated_place"));
    _chart->retranslate();
    _telemetry->retranslate();
    if (!_track.isEmpty())
        showRoute(); // the legend names the unit
    _chartButton->setToolTip(VcLanguage::translate("speed_chart"));
    _listWidget->retranslate();
    _infoView->retranslate();
    _tripList->retranslate();
    _cameras->retranslate();
    retranslateExport();
    if (_colourPanel)
        _colourPanel->retranslate();
    _openButton->setText(VcLanguage::translate("open_file"));
    _playButton->setText(VcLanguage::translate(_session->isPlaying() ? "pause" : "play"));
    _stopButton->setText(VcLanguage::translate("stop"));
    _screenshotButton->setText(VcLanguage::translate("screenshot"));
    _fullscreenButton->setText(VcLanguage::translate("fullscreen"));
    _exitButton->setText(VcLanguage::translate("exit"));
    _settingsButton->setText(VcLanguage::translate("settings"));
}

// The map page and the correction change the route drawn, so the recording is opened again;
// with nothing loaded there is nothing to redraw.
void MainWindow::onMirrorSideCamerasChanged(bool mirrored)
{
    _cameras->setMirrorSides(mirrored);
}

void MainWindow::onMapTilesChanged(const QString &path)
{
    QString error;
    if (!_mapWidget->setMbTiles(path, &error))
        _overlay->showError(error);
}

void MainWindow::onMapChanged(int map)
{
    _mapWidget->setMapType(map);
    // Where it was, paused or playing as it was.
    _session->reopen();
}

void MainWindow::onLanguageChanged(const QString &language)
{
    VcLanguage::load(language);
    retranslate();
}

void MainWindow::onSpeedUnitChanged(int)
{
    // The panel reads the unit from the store, where the dialog has just put it.
    _infoView->applySpeedUnit();
    _chart->applySpeedUnit();
    // The trip rows and the trip bar name distances and speeds in it too.
    _tripList->retranslate();
    if (!_track.isEmpty() || _session->isPlayingTrip())
        showRoute();
}

void MainWindow::onGPSCorrectionChanged(int correction)
{
    _mapWidget->setCorrection(correction);
    _session->reopen();
}

void MainWindow::setPlayingState()
{
    _playButton->setText(VcLanguage::translate("pause"));
    _playButton->setEnabled(true);
    _stopButton->setEnabled(true);
}

void MainWindow::setPausedState()
{
    _playButton->setText(VcLanguage::translate("play"));
    _playButton->setEnabled(true);
    _stopButton->setEnabled(true);
}

void MainWindow::setStoppedState()
{
    _playButton->setText(VcLanguage::translate("play"));
    _playButton->setEnabled(true);
    _stopButton->setEnabled(false);
}

void MainWindow::applyTrack(const QString &path, const Track &track)
{
    if (path != _filePath)
        return;
    _track = track;
    _session->setRecordingTrack(path, track);
    // A trip's clip keeps the trip's route on the map, the panel and the chart.
    if (track.isEmpty() || _session->isPlayingTrip())
        return;
    _infoView->setCameraTrack(track);
    showRoute();
    _chart->setTrack(track);
    _chart->setEventMarks({});
    _infoView->setEventMarks({});
    _telemetry->setTrack(track);
    if (_hasOpenedFile()) {
        _chart->setDuration(_session->duration());
        _telemetry->setDuration(_session->duration());
    }
    layoutChildren(width(), height());
    // The new samples are shown at the next picture.
    _lastSecond = -1;
    _lastSample = -1;
}

void MainWindow::showRoute()
{
    if (_session->isPlayingTrip()) {
        showTripRoute();
        return;
    }
    const bool miles = speedInMiles();
    _mapWidget->showCameraTrack(_track, miles, VcLanguage::translate(miles ? "MPH" : "KM/H"));
    // The page's marker starts over: the next picture places it again.
    _lastSample = -1;
    _lastSecond = -1;
}

void MainWindow::followPlayback(double current, double duration)
{
    _chart->setDuration(duration);
    _chart->setPosition(current);
    _telemetry->setDuration(duration);
    _telemetry->setPosition(current);
    const int second = static_cast<int>(current);
    const int sample = _session->sample();
    if (second == _lastSecond && sample == _lastSample)
        return;
    _lastSecond = second;
    _lastSample = sample;
    _infoView->updateTime(current, duration);
    _mapWidget->playAt(current, duration);
}

void MainWindow::showStopped()
{
    _timelineTrip = -1;
    _session->player()->cancelPrepared();
    _cameras->stop();
    _overlay->setStatus(QString());
    _trackReader->cancel();
    _track = Track();
    _chart->clear();
    _telemetry->clear();
    layoutChildren(width(), height());
    _videoView->showLogo();
    _infoView->reset();
    _mapWidget->initGpsInfo();
}

void MainWindow::_onClickOpenButton(bool)
{
    auto *dialog = new QFileDialog(this, QString(), QString(), QString());
    // Room for a dozen names and their columns.
    dialog->resize(800, 520);
    dialog->setOption(QFileDialog::DontUseNativeDialog);
    dialog->setFilter(QDir::AllDirs | QDir::Files | QDir::NoDotAndDotDot);
    dialog->setNameFilter(recordingNameFilter());
    dialog->setViewMode(QFileDialog::List);
    dialog->setFileMode(QFileDialog::ExistingFiles);
    dialog->setDirectory(openDialogFolder());
    // A card is opened as a folder: the one shown, or the folder selected in it.
    constexpr int kFolderChosen = 2;
    QString folder;
    if (auto *buttons = dialog->findChild<QDialogButtonBox *>()) {
        QPushButton *open =
            buttons->addButton(VcLanguage::translate("open_folder"), QDialogButtonBox::ActionRole);
        open->setObjectName("openFolderButton");
        connect(open, &QPushButton::clicked, dialog, [dialog, &folder] {
            const QStringList chosen = dialog->selectedFiles();
            folder = !chosen.isEmpty() && QFileInfo(chosen.first()).isDir()
                         ? chosen.first()
                         : dialog->directory().absolutePath();
            static_cast<QDialog *>(dialog)->done(kFolderChosen);
        });
    }
    const int result = dialog->exec();
    const QStringList files = dialog->selectedFiles();
    delete dialog;
    if (result == kFolderChosen) {
        openStartupFiles(*this, {folder});
        return;
    }
    if (result != QDialog::Accepted || files.isEmpty() || QFileInfo(files.first()).isDir())
        return;
    const QString &file = files.first();
    // A clip of a card: its moment plays with all its cameras once the card is scanned, and
    // the card's files are the trip list's rows, not the playlist's.
    if (!parseClipPath(file).cameraFromName)
        _listWidget->addDir(folderOf(file), true);
    addFolder(cardFolderOf(file));
    _listWidget->selectVideo(file);
    openVideo(file);
}

void MainWindow::_onClickPlayButton(bool)
{
    if (!_hasOpenedFile()) {
        // After a stop or the end of the file: the same recording again from its start.
        openVideo(_filePath);
        return;
    }
    togglePause();
}

void MainWindow::togglePause()
{
    if (_session->isPlaying()) {
        _session->pause();
        setPausedState();
    } else {
        _session->resume();
        setPlayingState();
    }
}

void MainWindow::_onClickStopButton(bool)
{
    _session->stop();
    showStopped();
    if (!_filePath.isEmpty()) {
        setStoppedState();
    } else {
        _playButton->setText(VcLanguage::translate("play"));
        _playButton->setEnabled(false);
    }
}

void MainWindow::_onClickScreenshotButton(bool)
{
    if (!_videoView->videoView() || !_hasOpenedFile())
        return;
    const QString name = QDateTime::currentDateTime().toString("yyyyMMddHHmmss_zzz");
    const QString path = QString("%1/%2.jpg").arg(VcFileUtils::screenshotFolder(), name);
    if (!_videoView->videoView()->saveJpeg(path, {_filePath})) {
        // A full card, a read-only folder or a file where the folder should be.
        _overlay->showError(VcLanguage::translate("error_screenshot_failed"));
        return;
    }
    // Where it went, over the picture: the folder opened beside may be hidden behind.
    _overlay->showNote(QString("%1: %2").arg(VcLanguage::translate("screenshot_saved"), path));
    // A folder name with "#", "?" or "%" would be cut or misread in a URL built as text.
    QDesktopServices::openUrl(QUrl::fromLocalFile(QFileInfo(path).absolutePath()));
}

void MainWindow::_onClickFullscreenButton(bool)
{
    if (isFullScreen())
        showNormal();
    else
        showFullScreen();
}

void MainWindow::_onClickExitButton(bool)
{
    if (exportMayEnd())
        QCoreApplication::quit();
}

void MainWindow::_onClickSettingsButton(bool)
{
    // One dialog, beside the window rather than blocking it: playback and the keys go on.
    if (!_settingsDialog) {
        _settingsDialog = new VcSettingDialog(this);
        _settingsDialog->setAttribute(Qt::WA_DeleteOnClose);
        _settingsDialog->setModal(false);
        _settingsDialog->setDelegate(this);
        // The time display has no report of its own; the panel reads it when the dialog
        // closes.
        connect(_settingsDialog, &QDialog::finished, this,
                [this] { _infoView->applyTimeDisplay(); });
    }
    _settingsDialog->show();
    _settingsDialog->raise();
    _settingsDialog->activateWindow();
}

void MainWindow::_onPositionChanged(double time, double duration)
{
    // A notice queued before the engine was stopped belongs to a playback that has ended.
    if (!_hasOpenedFile())
        return;
    followPlayback(time, duration);
    showSpeedStatus(time, duration);
}

void MainWindow::_onFinished()
{
    if (!_hasOpenedFile())
        return;
    // The next one at once: its open takes over what was opened ahead for it (a stop first
    // would drop it), and the last picture stays up meanwhile.
    const VcVideoInfo next = _listWidget->nextVideoInfo(_filePath);
    if (next.allFilesExist()) {
        openVideo(next.videos.first().path);
        return;
    }
    _session->stop();
    showStopped();
    setStoppedState();
    _lastSecond = -1;
    _ended = true;
}

void MainWindow::_onReadFailed()
{
    if (!_hasOpenedFile())
        return;
    _session->stop();
    showStopped();
    setStoppedState();
    _lastSecond = -1;
    // A recording that ends before its index says is damaged: the window stays on it and
    // says so rather than going on as after a real end.
    _overlay->showError(QString("%1: %2").arg(VcLanguage::translate("error_read_failed"),
                                              QFileInfo(_filePath).fileName()));
}

void MainWindow::_onVideoTimeChanged(double time)
{
    // A click or drag on the seek bar or the chart moves the picture; a pause holds.
    if (!reopenEnded())
        return;
    _session->seek(time);
}

void MainWindow::_onDoubleClickVideoInfo(VcVideoInfo &videoInfo)
{
    if (!videoInfo.videos.isEmpty())
        openVideo(videoInfo.videos.first().path);
}

void MainWindow::_onDoubleClickVideoView(int, double, double)
{
    qCDebug(lcDashcam, "_onDoubleClickVideoView");
    _onClickFullscreenButton(false);
}

bool MainWindow::_hasOpenedFile() const
{
    return _session && _session->isOpened();
}

void MainWindow::keyReleaseEvent(QKeyEvent *event)
{
    runKeyCommand(event, true);
}

void MainWindow::resizeEvent(QResizeEvent *)
{
    layoutChildren(width(), height());
}

void MainWindow::dragEnterEvent(QDragEnterEvent *event)
{
    qCDebug(lcDashcam) << "dragEnterEvent" << event->mimeData();
    if (event->mimeData()->hasUrls())
        event->acceptProposedAction();
}

void MainWindow::dropEvent(QDropEvent *event)
{
    const QList<QUrl> urls = event->mimeData()->urls();
    if (urls.isEmpty())
        return;
    event->acceptProposedAction();
    QList<QUrl> files;
    for (const QUrl &url : urls) {
        if (QFileInfo(url.toLocalFile()).isDir())
            addFolder(url.toLocalFile(), true);
        else
            files.append(url);
    }
    if (files.isEmpty())
        return;
    _listWidget->addUrls(files, true);
    openVideo(files.first().toLocalFile());
}

void MainWindow::showFullScreenControls()
{
    const bool shown = _controlsTimer->isActive();
    _controlsTimer->start();
    if (!shown) {
        _infoView->show();
        layoutChildren(width(), height());
    }
}

void MainWindow::changeEvent(QEvent *event)
{
    qCDebug(lcDashcam).nospace() << "changeEvent = " << event;
    if (event->type() == QEvent::WindowStateChange)
        layoutChildren(width(), height());
}

bool MainWindow::eventFilter(QObject *watched, QEvent *event)
{
    const QEvent::Type type = event->type();
    // Full screen, a moving mouse brings the seek bar and the times up for two seconds. The
    // picture may be a window of its own, not a widget of this one.
    if (type == QEvent::MouseMove && isFullScreen() && isActiveWindow()) {
        auto *widget = qobject_cast<QWidget *>(watched);
        if (!widget || widget->window() == this)
            showFullScreenControls();
        return false;
    }
    const bool key = type == QEvent::KeyPress || type == QEvent::KeyRelease;
    const bool drag = type == QEvent::DragEnter || type == QEvent::DragMove ||
                      type == QEvent::DragLeave || type == QEvent::Drop;
    if (!key && !drag)
        return false;
    auto *target = qobject_cast<QWidget *>(watched);
    if (!target || target->window() != this || (drag && target == this))
        return false;
    if (key) {
        // Keys aimed at the window's children (a focused button would click on Space) go to
        // the window instead: the key table's commands act on press (held keys repeat),
        // Space and Escape on release.
        runKeyCommand(static_cast<QKeyEvent *>(event), type == QEvent::KeyRelease);
        return true;
    }
    switch (type) {
    case QEvent::DragEnter:
        dragEnterEvent(static_cast<QDragEnterEvent *>(event));
        break;
    case QEvent::DragMove: {
        // Qt asks again on every move over a child that takes drops itself.
        auto *move = static_cast<QDragMoveEvent *>(event);
        if (move->mimeData()->hasUrls())
            move->acceptProposedAction();
        else
            move->ignore();
        break;
    }
    case QEvent::Drop:
        dropEvent(static_cast<QDropEvent *>(event));
        break;
    default:
        break;
    }
    return true;
}

#include "moc_MainWindow.cpp"
