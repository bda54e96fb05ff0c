// The settings store and the per-user folders, in the private HOME of the test run.
#include "config/VcConfigure.h"
#include "config/VcFileUtils.h"
#include "fixtures/TestMain.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTemporaryDir>

// Checks the settings store against the INI file it leaves on disk, and the folder helpers against
// the standard locations Qt reports. init() deletes the INI file before each test, so a test that
// needs contents calls writeIni() before it makes a VcConfigure. Persistence is checked by letting
// instances go out of scope and reading through a new one. Folder tests that need a special layout
// build it in a QTemporaryDir, while the others use the real per-user paths of the run.
class TestConfigure : public QObject
{
    Q_OBJECT

    static QString iniPath() { return VcFileUtils::configureFolder() + "/configure.ini"; }
    static void writeIni(const QByteArray &contents)
    {
        QFile file(iniPath());
        // A failed QVERIFY returns from this helper only: the calling test is marked as failed but
        // carries on.
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(contents);
    }

private slots:
    void init() { QFile::remove(iniPath()); }

    void construction_createsDataAndConfigureFolders()
    {
        const QString data = QStandardPaths::writableLocation(QStandardPaths::DataLocation);
        // Removing the whole data folder makes the constructor create two levels, the data folder
        // and configure inside it.
        QDir(data).removeRecursively();
        QVERIFY(!QDir(data).exists());
        {
            // Constructing the object is enough to create the folders; no value is set.
            VcConfigure configure;
        }
        QVERIFY(QDir(data).exists());
        QVERIFY(QDir(data + "/configure").exists());
        QCOMPARE(VcFileUtils::configureFolder(), data + "/configure");
    }

    void missingFile_readsDefaults()
    {
        VcConfigure configure;
        QVERIFY(!configure.hasValue("Map"));
        QCOMPARE(configure.getInt("Map", 2), 2);
        QCOMPARE(configure.getString("Language", "english"), QString("english"));
    }

    void values_surviveAcrossInstances()
    {
        {
            // Both instances are gone at the end of this block, so the values read afterwards
            // cannot come from these objects.
            VcConfigure configure;
            configure.setInt("Map", 1);
            configure.setString("Language", "polish");
            // A second instance open at the same time is harmless.
            VcConfigure other;
            // Speed is written through the second instance while the first holds Map and Language.
            // All three are read back below, so neither instance may overwrite the other's keys.
            other.setInt("Speed", 0);
        }
        VcConfigure configure;
        QCOMPARE(configure.getInt("Map", 2), 1);
        QCOMPARE(configure.getInt("Speed", 1), 0);
        QCOMPARE(configure.getString("Language", "english"), QString("polish"));
        QFile file(iniPath());
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray text = file.readAll();
        QVERIFY(text.contains("[General]"));
        QVERIFY(text.contains("Map=1"));
        QVERIFY(text.contains("Language=polish"));
    }

    void nonNumericInt_readsCallersDefault()
    {
        writeIni("[General]\nSpeed=fast\nMap=\n");
        VcConfigure configure;
        QCOMPARE(configure.getInt("Speed", 1), 1);
        QCOMPARE(configure.getInt("Speed", 0), 0);
        // hasValue() asks whether the key is there, not whether its value can be read as a number.
        QVERIFY(configure.hasValue("Speed"));
        // An empty value counts as not numeric as well: the result is the fallback 2, not 0.
        QCOMPARE(configure.getInt("Map", 2), 2);
    }

    void getString_ofNumber()
    {
        writeIni("[General]\nLanguage=5\n");
        {
            VcConfigure configure;
            QCOMPARE(configure.getString("Language", "english"), QString("5"));
            configure.setInt("Map", 7);
            // A value set as an integer reads back as text, first from the same instance and then
            // from a new one.
            QCOMPARE(configure.getString("Map", "x"), QString("7"));
        }
        VcConfigure configure;
        QCOMPARE(configure.getString("Map", "x"), QString("7"));
    }

    void ensureFolder_data()
    {
        QTest::addColumn<QString>("relative");
        QTest::addColumn<bool>("existsBefore");
        // The result says whether the call created the folder, not whether it exists: an existing
        // folder gives false, the same as a failure.
        QTest::addColumn<bool>("result");
        QTest::addColumn<bool>("existsAfter");
        QTest::newRow("existing") << "here" << true << false << true;
        QTest::newRow("missing, parent present") << "new" << false << true << true;
        // One level is created at most. With "absent" missing, "absent/new" fails.
        QTest::newRow("missing, parent missing") << "absent/new" << false << false << false;
    }
    void ensureFolder()
    {
        QFETCH(QString, relative);
        QFETCH(bool, existsBefore);
        QFETCH(bool, result);
        QFETCH(bool, existsAfter);
        QTemporaryDir dir;
        const QString path = dir.path() + '/' + relative;
        if (existsBefore) {
            QVERIFY(QDir().mkpath(path));
            // The marker shows later that an existing folder keeps its contents.
            QFile marker(path + "/marker");
            QVERIFY(marker.open(QIODevice::WriteOnly));
        }
        QCOMPARE(VcFileUtils::ensureFolder(path), result);
        QCOMPARE(QDir(path).exists(), existsAfter);
        if (existsBefore)
            QVERIFY(QFile::exists(path + "/marker"));
        // This matters for the last row, where the failed call must not leave the parent behind.
        QVERIFY(!QDir(dir.path() + "/absent").exists());
    }

    void folders_areCreatedBelowTheirParents()
    {
        const QString data = VcFileUtils::dataFolder();
        QCOMPARE(VcFileUtils::playlistFolder(), data + "/playlist");
        QVERIFY(QDir(data + "/playlist").exists());
        const QString temp = QStandardPaths::writableLocation(QStandardPaths::TempLocation);
        QCOMPARE(VcFileUtils::tempFolder(), temp);
        // Thumbnails live in the user's own cache, not in the shared temporary folder.
        const QString cache = QStandardPaths::writableLocation(QStandardPaths::CacheLocation);
        QVERIFY(cache.startsWith(qEnvironmentVariable("XDG_CACHE_HOME") + "/"));
        QCOMPARE(VcFileUtils::cacheFolder(), cache + "/thumbnails");
        QVERIFY(QDir(cache + "/thumbnails").exists());
    }

    // The fallback cache in the temporary folder is the user's alone; one planted there by
    // someone else (or left open to others) is not used.
    void privateTempFolder_isTheUsersAlone()
    {
        const QString path = VcFileUtils::privateTempFolder();
        QVERIFY(!path.isEmpty());
        QVERIFY(path.startsWith(QDir::tempPath() + "/"));
        // The mask covers the six group and other bits, and none may be set. The owner's bits are
        // not looked at.
        QCOMPARE(QFileInfo(path).permissions() &
                     (QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup | QFile::ReadOther |
                      QFile::WriteOther | QFile::ExeOther),
                 QFileDevice::Permissions());
        // Qt's permission flags use one hex digit each for owner, user, group and others, so
        // 0x7777 opens the folder to everyone. The next call then refuses it with an empty path
        // instead of tightening its permissions.
        QVERIFY(QFile::setPermissions(path, QFileDevice::Permissions(0x7777)));
        QVERIFY(VcFileUtils::privateTempFolder().isEmpty());
        // The name has to be free before a link can take its place.
        QVERIFY(QDir(path).removeRecursively());
        const QString elsewhere = QDir::tempPath() + "/elsewhere";
        QVERIFY(QDir().mkpath(elsewhere));
        // The link sits at the expected path and points to a folder this user made, and it is
        // still refused: being a link is enough.
        QVERIFY(QFile::link(elsewhere, path));
        QVERIFY(VcFileUtils::privateTempFolder().isEmpty());
        // Removes the link itself, not the folder behind it, so the name is free again.
        QVERIFY(QFile::remove(path));
    }

    void screenshotFolder_oneDrive()
    {
        // The fallback to the data folder is expected with a single drive, so that precondition is
        // checked first.
        QCOMPARE(QDir::drives().size(), 1);
        const QString expected = VcFileUtils::dataFolder() + "/CAPTURE";
        QCOMPARE(VcFileUtils::screenshotFolder(), expected);
        QVERIFY(QDir(expected).exists());
    }

    void screenshotFolder_twoDrives_usesSecond()
    {
        QTemporaryDir dir;
        QVERIFY(QDir().mkpath(dir.path() + "/first"));
        QVERIFY(QDir().mkpath(dir.path() + "/second"));
        // The drive is picked by its position in the list. The third folder is never created, and
        // the result must not depend on it.
        const QFileInfoList drives{QFileInfo(dir.path() + "/first/"),
                                   QFileInfo(dir.path() + "/second/"),
                                   QFileInfo(dir.path() + "/third/")};
        const QString expected = dir.path() + "/second/Player/CAPTURE";
        QCOMPARE(VcFileUtils::screenshotFolder(drives), expected);
        // Neither Player nor CAPTURE existed below "second", so both levels had to be created.
        QVERIFY(QDir(expected).exists());
        QVERIFY(!QDir(dir.path() + "/first/Player").exists());
    }
};

DASHCAM_TEST_MAIN(TestConfigure)
#include "tst_configure.moc"
