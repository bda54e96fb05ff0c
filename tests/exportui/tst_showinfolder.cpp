// "Show in folder" asks the desktop's file manager over the session bus to show the file
// selected: a stand-in file manager on a private bus receives the file's address.
#include "exportui/ShowInFolder.h"
#include "fixtures/Fixtures.h"
#include "fixtures/TestMain.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QProcess>
#include <QStandardPaths>
#include <QtTest>

// Runs a private session bus and plays the desktop's file manager on it, so that showInFolder is
// observed from the receiving end. The bus is started before the test and its address put in the
// environment. The test then registers this object under the well-known name and path, and
// compares what ShowItems recorded with the address of a temporary file.
class FakeFileManager : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.FileManager1")
public:
    QStringList shown;
    // A value no caller sends, so the test can tell an empty startup id from a call that never
    // came.
    QString startup = "unset";
public slots:
    Q_SCRIPTABLE void ShowItems(const QStringList &uris, const QString &startupId)
    {
        shown << uris;
        startup = startupId;
    }
};

class TestShowInFolder : public QObject
{
    Q_OBJECT
    QProcess bus;

private slots:
    void initTestCase()
    {
        const QString daemon = QStandardPaths::findExecutable("dbus-daemon");
        if (daemon.isEmpty())
            QSKIP("no dbus-daemon here");
        bus.start(daemon, {"--session", "--nofork", "--print-address"});
        QVERIFY(bus.waitForStarted());
        // The daemon prints its address once it listens; reading earlier would give an empty line.
        QVERIFY(bus.waitForReadyRead(10000));
        const QByteArray address = bus.readLine().trimmed();
        QVERIFY(!address.isEmpty());
        // Read when the program first asks for the session bus.
        qputenv("DBUS_SESSION_BUS_ADDRESS", address);
    }
    void cleanupTestCase()
    {
        if (bus.state() != QProcess::NotRunning) {
            bus.terminate();
            bus.waitForFinished(5000);
        }
    }

    void fileManagerOnTheBus_isAskedToShowTheFile()
    {
        // A named connection of its own keeps the fake apart from the shared session-bus
        // connection.
        QDBusConnection fm = QDBusConnection::connectToBus(
            qEnvironmentVariable("DBUS_SESSION_BUS_ADDRESS"), "fake-file-manager");
        QVERIFY(fm.isConnected());
        FakeFileManager manager;
        QVERIFY(fm.registerObject("/org/freedesktop/FileManager1", &manager,
                                  QDBusConnection::ExportScriptableSlots));
        QVERIFY(fm.registerService("org.freedesktop.FileManager1"));
        // A bare # would begin a URL fragment; the expected address carries it as %23.
        const QString file = fixtures::tempPath("a clip #1.mp4");
        QVERIFY(fixtures::writeFile(file, "x"));
        QVERIFY(showInFolder(file));
        // The call arrives through this thread's event loop, which QTRY_COMPARE keeps running
        // while it retries.
        QTRY_COMPARE(manager.shown, QStringList{QUrl::fromLocalFile(file).toString()});
        QCOMPARE(manager.startup, QString());
        fm.unregisterService("org.freedesktop.FileManager1");
        QDBusConnection::disconnectFromBus("fake-file-manager");
    }
};

DASHCAM_TEST_MAIN(TestShowInFolder)
#include "tst_showinfolder.moc"
