// test-labels: webengine
// The start-up step and the program itself on a first start with an empty data folder.
#include "app/initConfiguration.h"
#include "config/VcConfigure.h"
#include "config/VcFileUtils.h"
#include "fixtures/TestMain.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>

// Two tests call initConfiguration() in this process and check iniPath(); the third starts the
// program and checks the ini in the program's own data folder, which it clears itself.
class TestStartup : public QObject
{
    Q_OBJECT

    static QString iniPath() { return VcFileUtils::configureFolder() + "/configure.ini"; }
    // A missing file reads as empty, so the checks on its content fail instead of the read.
    static QByteArray readIni()
    {
        QFile file(iniPath());
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

private slots:
    // Qt Test runs this before each test function, so no test sees the ini of the one before.
    void init() { QFile::remove(iniPath()); }

    void firstStart_writesDefaults()
    {
        // The build's language files, which a test program finds as the program finds its own.
        const QString languageRoot = QStringLiteral(DASHCAM_BINARY_DIR "/language");
        QLoggingCategory::setFilterRules("dashcam.debug=true");
        // Also a check: Qt Test fails the function if the announced message never comes. The
        // filter rule above has to be set first, or the debug line could be held back.
        QTest::ignoreMessage(QtDebugMsg, qPrintable("root = " + languageRoot));
        initConfiguration(QLocale(QLocale::English, QLocale::UnitedStates));
        QLoggingCategory::setFilterRules(QString());
        const QByteArray ini = readIni();
        QVERIFY2(ini.contains("Map=2"), ini.constData());
        QVERIFY(ini.contains("Speed=1"));
        QVERIFY(ini.contains("GPSCorrection=1"));
        QVERIFY(ini.contains("Language=english"));
        // Read back with fallbacks that differ from the expected values, so a missing key cannot
        // pass.
        VcConfigure configure;
        QCOMPARE(configure.getInt("Map", 0), 2);
        QCOMPARE(configure.getString("Language", "x"), QString("english"));
    }

    void storedValues_areKept()
    {
        {
            // The inner block closes the file, which flushes it, before initConfiguration() reads
            // it.
            QFile file(iniPath());
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("[General]\nSpeed=fast\nLanguage=chinese\n");
        }
        initConfiguration(QLocale(QLocale::English, QLocale::UnitedStates));
        VcConfigure configure;
        QCOMPARE(configure.getString("Speed", "x"), QString("fast"));
        // "fast" is no number, so getInt() returns the caller's fallback; asking with 1 and then 0
        // shows that it is not a fixed value.
        QCOMPARE(configure.getInt("Speed", 1), 1);
        QCOMPARE(configure.getInt("Speed", 0), 0);
        QCOMPARE(configure.getString("Language", "x"), QString("chinese"));
        // Map and GPSCorrection were not in the written file: missing keys get their defaults
        // while stored ones stay.
        QCOMPARE(configure.getInt("Map", 0), 2);
        QCOMPARE(configure.getInt("GPSCorrection", 0), 1);
    }

    void program_writesConfigurationAndKeepsRunning()
    {
        const QString program = DASHCAM_BINARY_DIR "/dashcam-player";
        if (!QFile::exists(program))
            QSKIP("dashcam-player is not built");
        // The program derives its data folder from its own file name.
        const QString data =
            QFileInfo(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
                      "/dashcam-player")
                .absoluteFilePath();
        QDir(data).removeRecursively();
        QProcess process;
        process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        // The first start's unit and language are the locale's.
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        // Each of these takes precedence over LANG, so one left in the environment could change
        // the unit or language expected below.
        for (const char *name : {"LC_ALL", "LC_MEASUREMENT", "LC_MESSAGES", "LANGUAGE"})
            environment.remove(name);
        environment.insert("LANG", "en_US.UTF-8");
        process.setProcessEnvironment(environment);
        process.start(program, QStringList());
        QVERIFY(process.waitForStarted());
        const QString ini = data + "/configure/configure.ini";
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(ini), 20000);
        // The ini appears early in the start, so the program gets another half second in which a
        // crash would show.
        QTest::qWait(500);
        QCOMPARE(process.state(), QProcess::Running);
        process.terminate();
        if (!process.waitForFinished(5000)) {
            process.kill();
            process.waitForFinished();
        }
        QFile file(ini);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray text = file.readAll();
        QVERIFY(text.contains("Map=2") && text.contains("Speed=1") &&
                text.contains("GPSCorrection=1") && text.contains("Language=english"));
    }
};

DASHCAM_TEST_MAIN(TestStartup)
#include "tst_startup.moc"
