#pragma once

#include <QWidget>

class QLabel;
class QProgressBar;
class QPushButton;

// The export's strip in the window: while it runs, a bar, the time left and Cancel; at the
// end, what became of it, with a button that shows the file in its folder (or the reason it
// failed), until closed. Playback is not held by any of it. GUI thread only.
class ExportProgress : public QWidget
{
    Q_OBJECT
public:
    explicit ExportProgress(QWidget *parent = nullptr);

    void showRunning(const QString &name);
    // `left`: seconds to go, negative when not known yet.
    void setProgress(double done, double total, double left);
    void showDone(const QString &path);
    // With `offerReencode`, a button that makes the range anew instead.
    void showFailed(const QString &why, bool offerReencode = false);
    void showCancelled();
    // The buttons' words again after a language change.
    void retranslate();

    // What the strip says, and the file the last finished export wrote (empty: none).
    QString text() const;
    const QString &finishedPath() const { return _path; }
    QPushButton *cancelButton() const { return _cancel; }
    QPushButton *showButton() const { return _show; }
    QPushButton *reencodeButton() const { return _reencode; }

signals:
    void cancelRequested();
    void showRequested(const QString &path);
    void reencodeRequested();

private:
    QLabel *_text;
    QProgressBar *_bar;
    QPushButton *_cancel;
    QPushButton *_show;
    QPushButton *_reencode;
    QPushButton *_close;
    QString _name; // of the file being written
    QString _path;
};
