#pragma once

#include "media/Worker.h"

#include <QElapsedTimer>
#include <QObject>
#include <QString>

#include <memory>

struct ClipExportRequest;

// One export running in the background: ClipExport on a worker thread of its own, its
// progress and end reported as signals in the GUI thread. One job at a time; the destructor
// cancels and waits, so the output is either whole or not there. GUI thread only.
class ExportJob : public QObject
{
    Q_OBJECT
public:
    explicit ExportJob(QObject *parent = nullptr);
    ~ExportJob() override;

    // False when a job is already under way.
    bool start(const ClipExportRequest &request);
    // Asks the job to stop; finished() follows with `cancelled` set and no output left.
    void cancel();
    bool isRunning() const { return _running; }
    // The last job again, made anew instead of copied (where a copy was refused); false
    // while one runs or when there was none.
    bool startReencoded();
    // Whether the last job failed as a copy that a re-encode can make (its reason says so).
    bool reencodeWouldHelp() const { return _reencodeWouldHelp; }
    const QString &output() const { return _output; }

    // Seconds still to go by the pace so far; negative while too little is done to tell.
    double secondsLeft() const;
    double done() const { return _done; }
    double total() const { return _total; }

signals:
    // Seconds of output written so far, out of `total`.
    void progress(double done, double total);
    // The end: `ok` when the output is whole (`gpx`: the file beside it, if any); else `error`
    // says why, or `cancelled` is set.
    void finished(bool ok, bool cancelled, const QString &output, const QString &gpx,
                  const QString &error);

private:
    void onProgress(double done, double total);
    void onEnd(bool ok, const QString &gpx, const QString &error);

    Worker _worker;
    std::unique_ptr<ClipExportRequest> _request; // the last one started
    bool _reencodeWouldHelp = false;
    bool _running = false; // GUI thread
    QString _output;
    double _done = 0, _total = 0; // the last progress reported, GUI thread
    QElapsedTimer _clock;         // since start()
};
