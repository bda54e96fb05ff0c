#include "app/MainWindow.h"

#include "app/FrameLayout.h"
#include "settings/VcLanguage.h"

#include <QApplication>
#include <QDebug>
#include <QFileDialog>
#include <QKeyEvent>
#include <QPushButton>
#include <QScreen>
#include <QStandardPaths>

MainWindow::MainWindow(QWidget *parent) : QMainWindow(parent)
{
    _openButton = new QPushButton(this);
    _playButton = new QPushButton(this);
    _stopButton = new QPushButton(this);
    _screenshotButton = new QPushButton(this);
    _fullscreenButton = new QPushButton(this);
    _exitButton = new QPushButton(this);
    _settingsButton = new QPushButton(this);
    _openButton->setObjectName("openButton");
    _playButton->setObjectName("playButton");
    _stopButton->setObjectName("stopButton");
    _screenshotButton->setObjectName("screenshotButton");
    _fullscreenButton->setObjectName("fullscreenButton");
    _exitButton->setObjectName("exitButton");
    _settingsButton->setObjectName("settingsButton");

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

    // A keyboard grab would also take the keys typed into the program's own dialogs (the
    // file dialog's name field, the settings dialog). Watching the application's key events
    // gives the window every key aimed at its own children and leaves other windows theirs.
    qApp->installEventFilter(this);
    setAcceptDrops(true);
    setMinimumSize(1280, 720);

    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    const int x = screen.x() + (screen.width() - width()) / 2;
    const int y = screen.y() + (screen.height() - height()) / 2;
    setGeometry(x, y, width(), height());
}

MainWindow::~MainWindow()
{
    qApp->removeEventFilter(this);
}

void MainWindow::layoutChildren(int width, int height)
{
    const FrameLayout layout = frameLayout(width, height, isFullScreen());
    auto place = [](QWidget *child, const QRect &rect) {
        if (child)
            child->setGeometry(rect);
    };
    place(_videoView, layout.videoView);
    place(_infoView, layout.infoView);
    place(_mapWidget, layout.mapWidget);
    place(_listWidget, layout.listWidget);
    place(_openButton, layout.buttons[FrameLayout::Open]);
    place(_playButton, layout.buttons[FrameLayout::Play]);
    place(_stopButton, layout.buttons[FrameLayout::Stop]);
    place(_screenshotButton, layout.buttons[FrameLayout::Screenshot]);
    place(_fullscreenButton, layout.buttons[FrameLayout::Fullscreen]);
    place(_exitButton, layout.buttons[FrameLayout::Exit]);
    place(_settingsButton, layout.buttons[FrameLayout::Settings]);
}

void MainWindow::_onClickOpenButton(bool)
{
    static bool firstDialog = true;
    auto *dialog = new QFileDialog(this, QString(), QString(), QString());
    dialog->resize(240, 320);
    dialog->setFilter(QDir::Files);
    dialog->setNameFilter("*.mp4 *.mov *.avi *.MP4 *.MOV *.AVI");
    dialog->setViewMode(QFileDialog::List);
    dialog->setFileMode(QFileDialog::ExistingFiles);
    if (firstDialog) {
        firstDialog = false;
        dialog->setDirectory(QStandardPaths::writableLocation(QStandardPaths::DesktopLocation));
    }
    if (dialog->exec() == QDialog::Accepted) {
        // The playlist and the engine take the first chosen file from here once the window
        // holds them.
    } else {
        dialog->close();
    }
    delete dialog;
}

void MainWindow::_onClickPlayButton(bool)
{
    // Needs the engine; the button stays disabled until a recording is loaded.
}

void MainWindow::_onClickStopButton(bool)
{
    // Without an engine there is nothing to stop.
}

void MainWindow::_onClickScreenshotButton(bool)
{
    // Needs an opened recording in the engine.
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
    QCoreApplication::quit();
}

void MainWindow::_onClickSettingsButton(bool)
{
    // Opens the settings dialog once it exists.
}

void MainWindow::_onDoubleClickVideoView(int, double, double)
{
    qDebug("_onDoubleClickVideoView");
    _onClickFullscreenButton(false);
}

bool MainWindow::_hasOpenedFile() const
{
    // The engine answers this once the window owns one; until then nothing can be open.
    return false;
}

void MainWindow::keyReleaseEvent(QKeyEvent *event)
{
    qDebug().nospace() << "event = " << event;
    // Holding a key repeats press and release; a held Space must not toggle on and off.
    if (event->isAutoRepeat())
        return;
    switch (event->key()) {
    case Qt::Key_Escape:
        if (isFullScreen())
            showNormal();
        break;
    case Qt::Key_Space:
        if (!_filePath.isEmpty() && _hasOpenedFile())
            _onClickPlayButton(false);
        break;
    default:
        break;
    }
}

void MainWindow::resizeEvent(QResizeEvent *)
{
    layoutChildren(width(), height());
}

void MainWindow::changeEvent(QEvent *event)
{
    qDebug().nospace() << "changeEvent = " << event;
    if (event->type() == QEvent::WindowStateChange)
        layoutChildren(width(), height());
}

bool MainWindow::eventFilter(QObject *watched, QEvent *event)
{
    const QEvent::Type type = event->type();
    if (type != QEvent::KeyPress && type != QEvent::KeyRelease)
        return false;
    auto *target = qobject_cast<QWidget *>(watched);
    if (!target || target->window() != this)
        return false;
    // Keys aimed at the window's children (a focused button would click on Space) go to the
    // window instead, acting on release.
    if (type == QEvent::KeyRelease)
        keyReleaseEvent(static_cast<QKeyEvent *>(event));
    return true;
}
