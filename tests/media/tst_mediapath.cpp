// The check every reader of recordings passes before anything opens the file: what it takes,
// what it refuses and why, and that a named pipe named like a recording blocks no reader.
#include "fixtures/Fixtures.h"
#include "fixtures/TestMain.h"
#include "gps/TrackLoader.h"
#include "media/MediaPath.h"
#include "media/StreamReader.h"

#include <QDir>
#include <QFile>
#include <QThread>

#include <atomic>
#include <cstring>
#include <functional>
#include <thread>

#include <dirent.h>
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

// Runs `call`; should it block on the pipe after all, a writer that comes and goes after
// five seconds ends the wait. Returns whether that rescue was needed.
bool blocksOnPipe(const QString &pipe, const std::function<void()> &call)
{
    // Both flags are shared with the helper thread without a lock, so they are atomic: done tells
    // the helper that the call came back, rescued tells the caller that the wait ran out.
    std::atomic<bool> done{false};
    std::atomic<bool> rescued{false};
    std::thread rescue([&] {
        // Polling in steps of one millisecond lets a call that returns at once finish the test at
        // once, instead of after all 5000 steps.
        for (int i = 0; i < 5000 && !done; ++i)
            QThread::msleep(1);
        if (done)
            return;
        rescued = true;
        // With O_NONBLOCK this open fails at once when nobody has the pipe open for reading, so
        // the helper cannot hang. If a reader is waiting, the open lets it go on and the close
        // gives it an end of file.
        const int fd = ::open(QFile::encodeName(pipe).constData(), O_WRONLY | O_NONBLOCK);
        if (fd >= 0)
            ::close(fd);
    });
    call();
    done = true;
    // The join has to come before rescued is read and before the flags go out of scope, since the
    // helper holds them by reference.
    rescue.join();
    return rescued;
}

// mkfifo fails on a name that exists, so a leftover is removed first. A failure ends the whole
// program, because the pipe tests mean nothing without a pipe.
QString makeFifo(const QString &name)
{
    const QString path = fixtures::tempPath(name);
    QFile::remove(path);
    if (::mkfifo(QFile::encodeName(path).constData(), 0600) != 0)
        qFatal("mkfifo %s failed", qPrintable(path));
    return path;
}

// Gives the first block device in directory order that this user may read, or an empty string if
// /dev cannot be listed or has none. Without the read check the row built from it could not expect
// "no problem".
QString firstBlockDevice()
{
    DIR *dir = ::opendir("/dev");
    if (!dir)
        return QString();
    QString found;
    while (dirent *entry = ::readdir(dir)) {
        const QString path = QString("/dev/%1").arg(QString::fromLocal8Bit(entry->d_name));
        struct stat info = {};
        if (::stat(QFile::encodeName(path).constData(), &info) == 0 && S_ISBLK(info.st_mode) &&
            ::access(QFile::encodeName(path).constData(), R_OK) == 0) {
            found = path;
            break;
        }
    }
    ::closedir(dir);
    return found;
}

} // namespace

// check() runs once for each row of check_data() and tests the verdict alone; the pipe test then
// goes through the readers themselves.
class TestMediaPath : public QObject
{
    Q_OBJECT
private slots:
    void check_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<int>("problem");
        QTest::addColumn<QString>("reason");
        const QString regular = fixtures::tempPath("clip.mp4");
        fixtures::writeFile(regular, "x");
        QTest::newRow("regular") << regular << int(MediaPathProblem::None) << "";
        QFile::link(regular, fixtures::tempPath("link.mp4"));
        QTest::newRow("link to a regular file")
            << fixtures::tempPath("link.mp4") << int(MediaPathProblem::None) << "";
        QTest::newRow("empty file name") << "" << int(MediaPathProblem::Missing) << "no file named";
        QTest::newRow("missing") << fixtures::tempPath("absent.mp4")
                                 << int(MediaPathProblem::Missing) << "no such file";
        QDir().mkpath(fixtures::tempPath("folder.mp4"));
        QTest::newRow("folder") << fixtures::tempPath("folder.mp4") << int(MediaPathProblem::Folder)
                                << "a folder, not a recording";
        const QString pipe = makeFifo("pipe.mp4");
        QTest::newRow("named pipe")
            << pipe << int(MediaPathProblem::NotAFile) << "a named pipe, not a regular file";
        QFile::link(pipe, fixtures::tempPath("link-to-pipe.mp4"));
        QTest::newRow("link to a named pipe")
            << fixtures::tempPath("link-to-pipe.mp4") << int(MediaPathProblem::NotAFile)
            << "a named pipe, not a regular file";
        QTest::newRow("character device") << "/dev/null" << int(MediaPathProblem::NotAFile)
                                          << "a character device, not a regular file";
        const QString socketPath = fixtures::tempPath("socket.mp4");
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address = {};
        address.sun_family = AF_UNIX;
        const QByteArray name = QFile::encodeName(socketPath);
        // The strict comparison keeps room for the closing zero, which is already there because
        // the address was zeroed. With a longer temporary path the row is left out.
        if (fd >= 0 && size_t(name.size()) < sizeof(address.sun_path)) {
            std::memcpy(address.sun_path, name.constData(), size_t(name.size()));
            // It is bind that creates the socket's file, so the row is added only once that
            // worked.
            if (::bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof(address)) == 0)
                QTest::newRow("socket") << socketPath << int(MediaPathProblem::NotAFile)
                                        << "a socket, not a regular file";
        }
        // A whole card read as a device is taken.
        const QString device = firstBlockDevice();
        if (!device.isEmpty())
            QTest::newRow("block device") << device << int(MediaPathProblem::None) << "";
        // Root can read a file whatever its permissions, so the row makes sense only for other
        // users.
        if (::geteuid() != 0) {
            const QString locked = fixtures::tempPath("locked.mp4");
            fixtures::writeFile(locked, "x");
            QFile::setPermissions(locked, QFileDevice::WriteOwner);
            QTest::newRow("unreadable")
                << locked << int(MediaPathProblem::Unreadable) << "not readable: permission denied";
        }
    }
    void check()
    {
        QFETCH(QString, path);
        QFETCH(int, problem);
        QFETCH(QString, reason);
        const MediaPathCheck result = checkMediaPath(path);
        QCOMPARE(int(result.problem), problem);
        QCOMPARE(result.reason, reason);
        QCOMPARE(result.ok(), problem == int(MediaPathProblem::None));
        // The overload that takes UTF-8 bytes must come to the same verdict as the one that takes
        // a QString.
        QCOMPARE(int(checkMediaPath(path.toUtf8().constData()).problem), problem);
        QCOMPARE(QString(mediaPathProblemKey(result.problem)).isEmpty(), result.ok());
    }

    // Every reader of recordings refuses the pipe at once instead of waiting for a writer.
    void readers_neverBlockOnANamedPipe()
    {
        const QString pipe = makeFifo("reader-pipe.mp4");
        int opened = 0;
        QVERIFY(!blocksOnPipe(pipe, [&] {
            StreamReader reader;
            opened = reader.open(pipe.toUtf8().constData());
        }));
        QCOMPARE(opened, AVERROR(EINVAL));

        // The track starts with one entry and found starts as true, so the checks below pass only
        // if the reader really cleared the one and returned false.
        QVector<VcLocation> track{VcLocation()};
        bool found = true;
        QVERIFY(!blocksOnPipe(pipe, [&] { found = readSubtitleTrack(pipe, track); }));
        QVERIFY(!found);
        QVERIFY(track.isEmpty());
        track = {VcLocation()};
        QVERIFY(!blocksOnPipe(pipe, [&] { found = readTrack(pipe, track); }));
        QVERIFY(!found);
        QVERIFY(track.isEmpty());

        // A folder is refused too, with its own code; a missing file is left to FFmpeg.
        StreamReader reader;
        QCOMPARE(reader.open(QDir::tempPath().toUtf8().constData()), AVERROR(EISDIR));
        QCOMPARE(mediaPathError(fixtures::tempPath("absent.mp4").toUtf8().constData()), 0);
    }
};

DASHCAM_TEST_MAIN(TestMediaPath)
#include "tst_mediapath.moc"
