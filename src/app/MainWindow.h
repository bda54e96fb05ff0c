#pragma once

#include <QMainWindow>
#include <QString>

class QPushButton;

// The one window of the player: picture, information panel, map, playlist and a row of
// seven buttons, all placed by hand in layoutChildren(). Every key released inside the window
// reaches keyReleaseEvent(), whichever child has the focus; dialogs and menus of the program
// keep their own keys.
class MainWindow : public QMainWindow
{
    Q_OBJECT
public:
    explicit MainWindow(QWidget *parent = nullptr);
    ~MainWindow() override;

    // Places every child that exists for a window of the given size.
    void layoutChildren(int width, int height);

public slots:
    void _onClickOpenButton(bool clicked);
    void _onClickPlayButton(bool clicked);
    void _onClickStopButton(bool clicked);
    void _onClickScreenshotButton(bool clicked);
    void _onClickFullscreenButton(bool clicked);
    void _onClickExitButton(bool clicked);
    void _onClickSettingsButton(bool clicked);
    void _onDoubleClickVideoView(int button, double x, double y);

protected:
    void keyReleaseEvent(QKeyEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void changeEvent(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // True while the engine holds an opened recording; Space acts only then.
    bool _hasOpenedFile() const;

    // The four panels, placed by layoutChildren() when present; null until the window is
    // assembled from them.
    QWidget *_videoView = nullptr;
    QWidget *_infoView = nullptr;
    QWidget *_mapWidget = nullptr;
    QWidget *_listWidget = nullptr;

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
