// The one way the program writes a file: never over what it reads, a device as a device, and
// the old file whole when anything fails.
#include "config/OutputFile.h"
#include "config/SameFile.h"
#include "fixtures/Fixtures.h"
#include "fixtures/TestMain.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QThread>

#include <sys/stat.h>
#include <unistd.h>

namespace {

// A file that can't be opened gives "<unreadable>" rather than an empty array, so a missing file
// never compares equal to an empty one.
QByteArray contents(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

// A failed check here returns only from this helper: the test is marked as failed, but its caller
// runs on. The file is closed on return, so the bytes can be read back at once.
void put(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(file.write(bytes), qint64(bytes.size()));
}

// Write `bytes` through an OutputFile; the error text of a refusal or failure, empty on success.
QString writeThrough(const QString &path, const QByteArray &bytes, const QStringList &inputs = {},
                     bool replace = true)
{
    OutputFile out(path);
    QString error;
    // An empty error text means success to the callers, so a refusal that gives no reason gets a
    // placeholder. Without it such a refusal would pass as a written file.
    if (!out.open(inputs, replace, &error))
        return error.isEmpty() ? QStringLiteral("<refused without a reason>") : error;
    // The result of write() is left unchecked on purpose of the tests below: a failed write has to
    // surface in the error of commit().
    out.device()->write(bytes);
    if (!out.commit(&error))
        return error.isEmpty() ? QStringLiteral("<failed without a reason>") : error;
    return QString();
}

// Permission bits including set-id and sticky, or -1 when stat() fails, which no expected mode
// equals. stat() follows links, so for a link this is the mode of its target.
int modeOf(const QString &path)
{
    struct stat info = {};
    return ::stat(QFile::encodeName(path).constData(), &info) == 0 ? int(info.st_mode & 07777) : -1;
}

// Hidden and System are needed for the "nothing left behind" checks: they bring in dot files,
// pipes and dangling links, which a plain listing leaves out.
QStringList folderEntries(const QString &folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System |
                                  QDir::NoDotAndDotDot);
}

} // namespace

// The tests share one temporary folder, which init() empties before each of them. They can
// therefore reuse names such as out.json and compare the folder's whole listing with the one file
// they expect.
class TestOutputFile : public QObject
{
    Q_OBJECT
    QTemporaryDir dir;
    QString path(const QString &name) const { return dir.filePath(name); }

private slots:
    void init()
    {
        QVERIFY(dir.isValid());
        // QFile::remove() takes files, pipes and links, and removes a link itself rather than its
        // target. It fails on a folder, which the second half then deletes with its contents.
        for (const QString &name : folderEntries(dir.path()))
            QVERIFY(QFile::remove(path(name)) || QDir(path(name)).removeRecursively());
    }

    void newFile_isWrittenWithUmaskPermissionsAndNoTemporaryLeft()
    {
        // The umask belongs to the whole process, so it is fixed for the write and then put back.
        // With 022 a file created as 0666 ends up as 0644, the mode expected below.
        const mode_t mask = ::umask(022);
        QCOMPARE(writeThrough(path("out.gpx"), "track"), QString());
        ::umask(mask);
        QCOMPARE(contents(path("out.gpx")), QByteArray("track"));
        QCOMPARE(folderEntries(dir.path()), QStringList{"out.gpx"});
        QCOMPARE(modeOf(path("out.gpx")), 0644);
    }

    void existingFile_isReplacedOnlyWhenAllowed_andKeepsItsPermissions()
    {
        put(path("out.csv"), "old");
        // 0640 differs from the 0644 a new file gets under mask 022, so the last check can tell
        // kept permissions from fresh ones.
        QCOMPARE(::chmod(QFile::encodeName(path("out.csv")).constData(), 0640), 0);
        QVERIFY(writeThrough(path("out.csv"), "new", {}, false).contains("exists"));
        QCOMPARE(contents(path("out.csv")), QByteArray("old"));
        QCOMPARE(writeThrough(path("out.csv"), "new", {}, true), QString());
        QCOMPARE(contents(path("out.csv")), QByteArray("new"));
        QCOMPARE(modeOf(path("out.csv")), 0640);
    }

    // Each row names rec.mp4 in another way. The hard link is the hardest to notice: it is an
    // ordinary name for the same inode, so resolving links and cleaning paths would still leave
    // two different paths.
    void outputThatIsAnInput_isRefusedAndTheInputKept_data()
    {
        QTest::addColumn<QString>("output");
        QTest::newRow("same path") << "rec.mp4";
        QTest::newRow("another spelling") << "./sub/../rec.mp4";
        QTest::newRow("a symbolic link") << "link.mp4";
        QTest::newRow("a hard link") << "hard.mp4";
    }
    void outputThatIsAnInput_isRefusedAndTheInputKept()
    {
        QFETCH(QString, output);
        put(path("rec.mp4"), "recording");
        // The folder has to exist, or the system could not follow "./sub/../rec.mp4" to the
        // recording.
        QVERIFY(QDir(dir.path()).mkdir("sub"));
        QVERIFY(QFile::link(path("rec.mp4"), path("link.mp4")));
        QCOMPARE(::link(QFile::encodeName(path("rec.mp4")).constData(),
                        QFile::encodeName(path("hard.mp4")).constData()),
                 0);
        QVERIFY(sameFile(path(output), path("rec.mp4")));
        // With replace off, the message must name the input and not merely say that the file
        // exists; with replace on, the permission to overwrite must not lift the refusal. The
        // recording is second in the list, so looking at the first input alone would miss it.
        for (bool replace : {false, true}) {
            const QString error =
                writeThrough(path(output), "export", {path("other.mp4"), path("rec.mp4")}, replace);
            QVERIFY2(error.contains("input"), qPrintable(error));
        }
        QCOMPARE(contents(path("rec.mp4")), QByteArray("recording"));
        QVERIFY(QFileInfo(path("link.mp4")).isSymLink());
    }

    void linkAtTheOutput_isReplacedNotWrittenThrough()
    {
        put(path("elsewhere.txt"), "kept");
        QVERIFY(QFile::link(path("elsewhere.txt"), path("out.json")));
        QVERIFY(writeThrough(path("out.json"), "new", {}, false).contains("exists"));
        QCOMPARE(writeThrough(path("out.json"), "new"), QString());
        QCOMPARE(contents(path("elsewhere.txt")), QByteArray("kept"));
        QVERIFY(!QFileInfo(path("out.json")).isSymLink());
        QCOMPARE(contents(path("out.json")), QByteArray("new"));
        // A dangling link is replaced the same way.
        QVERIFY(QFile::link(path("nowhere"), path("dangling.json")));
        QCOMPARE(writeThrough(path("dangling.json"), "new"), QString());
        // exists() on the old target shows that the write did not go through the link and create
        // the file it pointed to.
        QVERIFY(!QFileInfo::exists(path("nowhere")));
        QCOMPARE(contents(path("dangling.json")), QByteArray("new"));
    }

    void device_isWrittenAsADeviceAndStaysOne()
    {
        const QString null = fixtures::deviceNode("null");
        OutputFile out(null);
        QString error;
        // Replacing is not allowed here, yet the existing node is accepted: the "exists" refusal
        // is not meant for devices.
        QVERIFY2(out.open({}, false, &error), qPrintable(error));
        QVERIFY(out.isDevice());
        // For a device the write path is the node itself. A temporary renamed over it would leave
        // a regular file there, which the S_ISCHR check at the end would catch.
        QCOMPARE(out.writePath(), null);
        out.device()->write(QByteArray(100000, 'x'));
        QVERIFY2(out.commit(&error), qPrintable(error));
        struct stat info = {};
        QCOMPARE(::stat(QFile::encodeName(null).constData(), &info), 0);
        QVERIFY(S_ISCHR(info.st_mode));
    }

    void fifo_isWrittenAsAStream()
    {
        const QByteArray fifo = QFile::encodeName(path("pipe"));
        QCOMPARE(::mkfifo(fifo.constData(), 0600), 0);
        QByteArray received;
        QThread *reader = QThread::create([&] { received = contents(path("pipe")); });
        // Opening a pipe for writing blocks until someone opens it for reading, so the reader has
        // to run in its own thread and start before writeThrough().
        reader->start();
        QCOMPARE(writeThrough(path("pipe"), "through the pipe", {}, false), QString());
        // `received` belongs to the reader thread until wait() succeeds; only then may it be
        // compared. The reader sees the end of the data once the writing side is closed.
        QVERIFY(reader->wait(10000));
        delete reader;
        QCOMPARE(received, QByteArray("through the pipe"));
        QCOMPARE(folderEntries(dir.path()), QStringList{"pipe"});
    }

    void folderOrMissingFolder_isRefusedWithItsCause()
    {
        QVERIFY(QDir(dir.path()).mkdir("folder"));
        QVERIFY(writeThrough(path("folder"), "x").contains("is a folder"));
        QVERIFY(writeThrough(path("missing/out.gpx"), "x").contains("does not exist"));
        QVERIFY(writeThrough(QString(), "x").contains("no output"));
    }

    void failedWrite_keepsTheOldFileAndLeavesNoTemporary()
    {
        put(path("out.kml"), "old");
        // Smaller than any buffer: the failure shows only when the buffer is written out.
        QString error;
        {
            // The block ends the life of `full` before the checks, while `error` is declared
            // outside so that it outlives it.
            fixtures::FileSizeLimit full(2);
            error = writeThrough(path("out.kml"), "a new track");
        }
        QVERIFY2(error.startsWith("could not write"), qPrintable(error));
        QCOMPARE(contents(path("out.kml")), QByteArray("old"));
        QCOMPARE(folderEntries(dir.path()), QStringList{"out.kml"});
    }

    void fullDevice_isAnError()
    {
        QVERIFY(writeThrough(fixtures::deviceNode("full"), "x").startsWith("could not write"));
    }

    // The first half drops an OutputFile without commit(); the second does the same work and
    // commits. Only the commit may change still.jpg, and neither way may leave a second entry in
    // the folder.
    void uncommitted_leavesTheOldFile_andAPathWriterWritesTheTemporary()
    {
        put(path("still.jpg"), "old");
        {
            OutputFile out(path("still.jpg"));
            QString error;
            QVERIFY(out.open({}, true, &error));
            QVERIFY(!out.isDevice());
            QVERIFY(out.writePath() != path("still.jpg"));
            // The temporary lies in the output's own folder, hence on the same file system, where
            // a rename can put it in place in one step.
            QCOMPARE(QFileInfo(out.writePath()).absolutePath(), dir.path());
            put(out.writePath(), "from a path writer");
        }
        QCOMPARE(contents(path("still.jpg")), QByteArray("old"));
        QCOMPARE(folderEntries(dir.path()), QStringList{"still.jpg"});

        OutputFile out(path("still.jpg"));
        QString error;
        QVERIFY(out.open({}, true, &error));
        // Nothing goes through device() here: commit() has to take over what another writer put at
        // writePath().
        put(out.writePath(), "from a path writer");
        QVERIFY2(out.commit(&error), qPrintable(error));
        QCOMPARE(contents(path("still.jpg")), QByteArray("from a path writer"));
        QCOMPARE(folderEntries(dir.path()), QStringList{"still.jpg"});
    }
};

DASHCAM_TEST_MAIN(TestOutputFile)
#include "tst_outputfile.moc"
