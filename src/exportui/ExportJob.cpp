#include "exportui/ExportJob.h"

#include "export/ClipExport.h"

#include <QMetaObject>
#include <QPointer>

#include <chrono>

#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

ExportJob::ExportJob(QObject *parent) : QObject(parent) {}

ExportJob::~ExportJob()
{
    // The export sees the flag between packets and removes what it wrote.
    _worker.stop();
}

bool ExportJob::start(const ClipExportRequest &request)
{
    if (_running)
        return false;
    _running = true;
    _reencodeWouldHelp = false;
    _request = std::make_unique<ClipExportRequest>(request);
    _output = request.output;
    _done = 0;
    _total = request.to - request.from;
    _clock.start();
    _worker.start("export", [this, request](const Worker &worker) {
        // Below playback: the encoder's threads, started from here, inherit it.
        setpriority(PRIO_PROCESS, id_t(syscall(SYS_gettid)), 10);
        // Reported at most every tenth of a second: the window has no use for more.
        auto last = std::chrono::steady_clock::now() - std::chrono::seconds(1);
        auto progress = [this, &last](double done, double total) {
            const auto now = std::chrono::steady_clock::now();
            if (now - last < std::chrono::milliseconds(100))
                return;
            last = now;
            QMetaObject::invokeMethod(
                this, [this, done, total] { onProgress(done, total); }, Qt::QueuedConnection);
        };
        ClipExportResult result;
        QString error;
        const bool ok = ClipExport::run(request, result, progress, worker.stopFlag(), &error);
        const QString gpx = result.gpxPath;
        QMetaObject::invokeMethod(
            this, [this, ok, gpx, error] { onEnd(ok, gpx, error); }, Qt::QueuedConnection);
    });
    return true;
}

bool ExportJob::startReencoded()
{
    if (_running || !_request)
        return false;
    ClipExportRequest again = *_request;
    again.reencode = true;
    again.exact = false;
    return start(again);
}

void ExportJob::cancel()
{
    if (_running)
        _worker.requestStop();
}

double ExportJob::secondsLeft() const
{
    if (!_running || _total <= 0 || _done <= 0.02 * _total || !_clock.isValid())
        return -1;
    const double spent = _clock.elapsed() / 1000.0;
    return spent * (_total - _done) / _done;
}

void ExportJob::onProgress(double done, double total)
{
    if (!_running)
        return;
    _done = done;
    _total = total;
    emit progress(done, total);
}

void ExportJob::onEnd(bool ok, const QString &gpx, const QString &error)
{
    const bool cancelled = _worker.stopRequested() && !ok;
    _worker.stop(); // the thread has returned or is about to
    _running = false;
    // The copy's refusals name the re-encode as the way out.
    _reencodeWouldHelp = !ok && !cancelled && _request && !_request->reencode &&
                         error.contains(QStringLiteral("re-encode the"));
    emit finished(ok, cancelled, _output, gpx, error);
}

#include "moc_ExportJob.cpp"
