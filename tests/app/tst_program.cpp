// test-labels: webengine
// test-timeout: 300
// The program as a user starts it: --help, --version, recordings and folders on the command
// line, quiet output, where it finds its pages and languages, and the installed tree with its
// desktop entry.
#include "config/ProgramFolders.h"
#include "fixtures/Fixtures.h"
#include "fixtures/PlayerFixtures.h"
#include "fixtures/TestMain.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardPaths>
#include <QTemporaryDir>

namespace {

// DASHCAM_BINARY_DIR is a string literal joined on at compile time, so the tests run the program
// of the build they were compiled for.
const QString kProgram = DASHCAM_BINARY_DIR "/dashcam-player";

// What a process left behind. runToEnd() fills all three fields, runWindow() only the two outputs.
struct Run
{
    // Stays -1 after runWindow(), so its callers judge by `running` and the outputs instead.
    int status = -1;
    QByteArray out;
    QByteArray err;
};

// Runs a command-line mode of `program` to its end.
Run runToEnd(const QString &program, const QStringList &arguments)
{
    Run run;
    // The two streams are kept apart because the tests expect help and version text on one and
    // complaints on the other.
    run.status = fixtures::runTool(program, arguments, &run.out, &run.err, 60000);
    return run;
}

// Starts the window with `arguments`, lets it run `ms`, and ends it; `running` says whether it
// was still up by then.
Run runWindow(const QString &program, const QStringList &arguments, int ms, bool *running,
              const QProcessEnvironment &environment = QProcessEnvironment::systemEnvironment())
{
    QProcess process;
    process.setProcessEnvironment(environment);
    process.start(program, arguments);
    Run run;
    // On this path `*running` is not written, so a caller sets it to false beforehand and then
    // sees a program that did not start as one that was not running.
    if (!process.waitForStarted())
        return run;
    // qWait() keeps the event loop turning, so QProcess notices an early exit and goes on taking
    // in output; a plain sleep would leave its state out of date.
    QTest::qWait(ms);
    *running = process.state() == QProcess::Running;
    // The state is read before this, so the end brought about here does not count as a crash. The
    // program is asked first and has ten seconds to close; it is killed only after that.
    process.terminate();
    if (!process.waitForFinished(10000)) {
        process.kill();
        process.waitForFinished();
    }
    // Read once the process has ended, so that what it writes while closing is included.
    run.out = process.readAllStandardOutput();
    run.err = process.readAllStandardError();
    return run;
}

bool makeFolder(const QString &path)
{
    // mkpath() creates missing parents and also succeeds when the folder is already there, so a
    // folder left by an earlier run is no failure.
    return QDir().mkpath(path);
}

} // namespace

class TestProgram : public QObject
{
    Q_OBJECT
private slots:
    // A skip here skips every test function of the class, including the data folder test, which
    // calls programDataFolder() directly and starts no program.
    void initTestCase()
    {
        if (!QFile::exists(kProgram))
            QSKIP("dashcam-player is not built");
    }

    // The candidate folders are created from the least to the most preferred, without removing
    // any. Each new one must therefore take over the result: first the system folder, then the
    // prefix's share, then the folder beside the program.
    void dataFolder_besideThenInstalledThenSystem()
    {
        QTemporaryDir root;
        const QString bin = root.path() + "/prefix/bin";
        const QString installed = root.path() + "/prefix/share/dashcam-player/Map";
        const QString system = root.path() + "/system";
        QVERIFY(makeFolder(bin));
        // Nothing anywhere: the folder beside the program, for the messages.
        QCOMPARE(programDataFolder("Map", bin, {system}), bin + "/Map");
        QVERIFY(makeFolder(system + "/dashcam-player/Map"));
        // The first system folder does not exist, so the search has to go on to the second one in
        // the list.
        QCOMPARE(programDataFolder("Map", bin, {root.path() + "/none", system}),
                 system + "/dashcam-player/Map");
        QVERIFY(makeFolder(installed));
        QCOMPARE(programDataFolder("Map", bin, {system}), installed);
        QVERIFY(makeFolder(bin + "/Map"));
        QCOMPARE(programDataFolder("Map", bin, {system}), bin + "/Map");
        // A file of that name is not the folder.
        QVERIFY(fixtures::writeFile(bin + "/language", "x"));
        // With no folder to be found, the answer is the path beside the program again, although a
        // file has that name. The next step tells this fallback from a real match: once share has
        // the folder, it wins over the file.
        QCOMPARE(programDataFolder("language", bin, {}), bin + "/language");
        QVERIFY(makeFolder(root.path() + "/prefix/share/dashcam-player/language"));
        QCOMPARE(programDataFolder("language", bin, {}),
                 root.path() + "/prefix/share/dashcam-player/language");
    }

    // An `out` that ends in a newline is the whole expected output; any other is a piece that must
    // occur in it. A QString() leaves its stream unchecked, as every output contains it.
    void helpAndVersion_printAndExit_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("out");
        QTest::addColumn<QString>("err");
        QTest::newRow("--version")
            << QStringList{"--version"} << 0 << QString("dashcam-player 0.1\n") << QString();
        // The file need not exist: the version is printed and the program exits with 0 before the
        // name matters.
        QTest::newRow("-v with a file")
            << QStringList{"-v", "x.mp4"} << 0 << QString("dashcam-player 0.1\n") << QString();
        QTest::newRow("--help") << QStringList{"--help"} << 0 << QString("[FILE|FOLDER...]")
                                << QString();
        // Every mode, with its arguments.
        for (const char *mode :
             {"--export-track FORMAT [-o PATH] FILE...", "--scan FOLDER", "--data-paths"})
            QTest::newRow(mode) << QStringList{"--help"} << 0 << QString(mode) << QString();
        QTest::newRow("-h") << QStringList{"-h"} << 0 << QString("--version") << QString();
        QTest::newRow("--help names --identify")
            << QStringList{"--help"} << 0 << QString("--identify FILE...") << QString();
        // Wrong usage exits with 2 and explains itself on the error stream, unlike help that was
        // asked for, which exits with 0 on standard output.
        QTest::newRow("--identify without files")
            << QStringList{"--identify"} << 2 << QString() << QString("usage:");
        QTest::newRow("unknown option") << QStringList{"--frobnicate"} << 2 << QString()
                                        << QString("Unknown option 'frobnicate'");
    }
    void helpAndVersion_printAndExit()
    {
        QFETCH(QStringList, arguments);
        QFETCH(int, status);
        QFETCH(QString, out);
        QFETCH(QString, err);
        const Run run = runToEnd(kProgram, arguments);
        QCOMPARE(run.status, status);
        if (out.endsWith('\n'))
            QCOMPARE(QString::fromUtf8(run.out), out);
        else
            QVERIFY2(run.out.contains(out.toUtf8()), run.out.constData());
        // The output itself is the failure message, so the log shows what the program really said.
        QVERIFY2(run.err.contains(err.toUtf8()), run.err.constData());
    }

    // Asking for the xcb platform without a DISPLAY makes a Qt GUI application abort as it is
    // created. Exit code 0 thus shows that --version is answered without one.
    void helpAndVersion_needNoDisplay()
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.remove("DISPLAY");
        // Set explicitly, since a platform such as offscreen inherited from the test's environment
        // would start without a display and prove nothing.
        environment.insert("QT_QPA_PLATFORM", "xcb");
        QProcess process;
        process.setProcessEnvironment(environment);
        process.start(kProgram, {"--version"});
        QVERIFY(process.waitForFinished(30000));
        QCOMPARE(process.exitCode(), 0);
        QCOMPARE(process.readAllStandardOutput(), QByteArray("dashcam-player 0.1\n"));
    }

    // The command-line program loads only what the modes use: a script's export or scan does
    // not wait for the window's libraries to be loaded and bound.
    void commandLineProgram_needsNoWindowLibraries()
    {
        const QString readelf = QStandardPaths::findExecutable("readelf");
        if (readelf.isEmpty())
            QSKIP("readelf is not installed");
        QByteArray out;
        // `readelf -d` prints the dynamic section, which names the libraries the binary itself is
        // linked to, not those that these pull in or that are loaded later.
        QCOMPARE(fixtures::runTool(readelf, {"-d", kProgram}, &out), 0);
        // Shows that the listing does name libraries; without it, empty output would pass the
        // checks for absent ones below.
        QVERIFY(out.contains("libavcodec"));
        for (const char *library : {"libQt5WebEngine", "libQt5Multimedia", "libQt5Widgets"})
            QVERIFY2(!out.contains(library), library);
    }

    void window_withFolderAndMissingFile_saysWhyAndKeepsRunning_quietly()
    {
        fixtures::Recording recording;
        recording.seconds = 3;
        const QString clip = fixtures::cachedRecording("clip.mp4", recording);
        QVERIFY(!clip.isEmpty());
        const QString folder = fixtures::tempPath("card");
        QVERIFY(makeFolder(folder));
        // QFile::copy() does not overwrite, so a copy left by an earlier run has to go first.
        QFile::remove(folder + "/a.mp4");
        QVERIFY(QFile::copy(clip, folder + "/a.mp4"));
        const QString missing = fixtures::tempPath("gone.mp4");
        // A camera card with its clips only in sub-folders is no folder without recordings.
        const QString subCard = fixtures::tempPath("subcard");
        QVERIFY(makeFolder(subCard + "/Normal"));
        QFile::remove(subCard + "/Normal/2024_0315_142530_0001F.MP4");
        QVERIFY(QFile::copy(clip, subCard + "/Normal/2024_0315_142530_0001F.MP4"));

        bool running = false;
        // One start takes all three kinds of argument, so the missing file in the middle must not
        // keep the folders around it from being opened.
        const Run run = runWindow(kProgram, {folder, missing, subCard}, 4000, &running);
        QVERIFY(running);
        QCOMPARE(run.out, QByteArray());
        QVERIFY2(run.err.contains(
                     QString("dashcam-player: %1: no such file or folder\n").arg(missing).toUtf8()),
                 run.err.constData());
        QVERIFY2(!run.err.contains("no recordings"), run.err.constData());
        // No container listing, no debug lines of the engine.
        QVERIFY2(!run.err.contains("Input #"), run.err.constData());
        QVERIFY2(!run.err.contains("avformat_open_input"), run.err.constData());

        // The playlist file the window wrote names the folder's recording.
        const QString playlist =
            QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
            "/dashcam-player/playlist";
        bool listed = false;
        // The file's name is not assumed: any file in the playlist folder that holds the clip's
        // absolute path will do. The program inherits the test's environment, so both look for the
        // data folder in the same place.
        for (const QFileInfo &entry : QDir(playlist).entryInfoList(QDir::Files)) {
            QFile file(entry.absoluteFilePath());
            listed =
                listed ||
                (file.open(QIODevice::ReadOnly) &&
                 file.readAll().contains(QFileInfo(folder + "/a.mp4").absoluteFilePath().toUtf8()));
        }
        QVERIFY(listed);
    }

    void installTree_desktopEntry_andTheInstalledProgramFindsItsFiles()
    {
        QTemporaryDir prefix;
        QVERIFY(prefix.isValid());
        // --prefix replaces the configured install location, so the tree lands in the temporary
        // folder.
        const Run install =
            runToEnd("cmake", {"--install", DASHCAM_BINARY_DIR, "--prefix", prefix.path()});
        QVERIFY2(install.status == 0, install.err.constData());
        const QString share = prefix.path() + "/share";
        for (const QString &file :
             {QString("/bin/dashcam-player"), QString("/share/applications/dashcam-player.desktop"),
              QString("/share/icons/hicolor/256x256/apps/dashcam-player.png"),
              QString("/share/dashcam-player/language/english.lg"),
              QString("/share/dashcam-player/Map/googleMap.html"),
              QString("/share/dashcam-player/Map/leaflet/leaflet.js")})
            QVERIFY2(QFileInfo(prefix.path() + file).isFile(), qPrintable(file));

        const QString desktop = share + "/applications/dashcam-player.desktop";
        const QString validator = QStandardPaths::findExecutable("desktop-file-validate");
        // Only a warning, because QSKIP would leave the function here and drop the checks of the
        // installed program below.
        if (validator.isEmpty()) {
            qWarning("desktop-file-validate is not installed; the entry is not validated");
        } else {
            const Run check = runToEnd(validator, {desktop});
            // The validator can print warnings and still exit with 0, so its output has to be
            // empty as well.
            QVERIFY2(check.status == 0 && check.out.isEmpty(), check.out + check.err);
        }
        QFile entry(desktop);
        QVERIFY(entry.open(QIODevice::ReadOnly));
        const QByteArray text = entry.readAll();
        // The newlines on both sides make this match a whole line. %F passes all selected files to
        // one start of the program.
        QVERIFY(text.contains("\nExec=dashcam-player %F\n"));
        QVERIFY(text.contains("\nIcon=dashcam-player\n"));
        // Folders too: a file manager opens a card with the program.
        QVERIFY(text.contains(
            "\nMimeType=video/mp4;video/quicktime;video/x-msvideo;video/mp2t;inode/directory;\n"));
        // The one version number, as --version gives it.
        const Run version = runToEnd(kProgram, {"--version"});
        // For "dashcam-player 0.1\n" the space is at index 14, so mid(15) gives "0.1\n". The
        // newline stays on purpose: an entry with 0.12 would not match.
        QVERIFY(text.contains("\nX-Dashcam-Player-Version=" +
                              version.out.mid(version.out.indexOf(' ') + 1)));

        // The installed program, away from the build folder, finds both in share.
        const QString installed = prefix.path() + "/bin/dashcam-player";
        const Run paths = runToEnd(installed, {"--data-paths"});
        QVERIFY2(paths.status == 0, paths.err.constData());
        QCOMPARE(
            QString::fromUtf8(paths.out),
            QString("language %1/dashcam-player/language\nmap %1/dashcam-player/Map\n").arg(share));
        // ... and so does its window, which loads the language from there.
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        // The language folder is reported only as a debug message, so that category is switched on
        // for this start.
        environment.insert("QT_LOGGING_RULES", "dashcam.debug=true");
        bool running = false;
        const Run window = runWindow(installed, {}, 3000, &running, environment);
        QVERIFY(running);
        QVERIFY2(
            window.err.contains(QString("root = %1/dashcam-player/language\n").arg(share).toUtf8()),
            window.err.constData());
    }

    void debianPackage_holdsTheInstalledTreeAndNamesItsDependencies()
    {
        const QString cpack = QStandardPaths::findExecutable("cpack");
        const QString dpkgDeb = QStandardPaths::findExecutable("dpkg-deb");
        if (cpack.isEmpty() || dpkgDeb.isEmpty())
            QSKIP("cpack or dpkg-deb is not installed");
        QTemporaryDir out;
        QVERIFY(out.isValid());
        // -B sends the package to the temporary folder, so the search below finds only what this
        // run made.
        const Run pack =
            runToEnd(cpack, {"-G", "DEB", "--config", DASHCAM_BINARY_DIR "/CPackConfig.cmake", "-B",
                             out.path()});
        QVERIFY2(pack.status == 0, pack.out + pack.err);
        const QStringList debs = QDir(out.path()).entryList({"dashcam-player_*.deb"});
        // Must come before first(), which needs a list that is not empty.
        QCOMPARE(debs.size(), 1);
        const QString deb = out.path() + "/" + debs.first();
        // dpkg-deb lists archive members with a leading "./", hence the form of the names below.
        const Run contents = runToEnd(dpkgDeb, {"-c", deb});
        QCOMPARE(contents.status, 0);
        for (const char *file :
             {"./usr/bin/dashcam-player", "./usr/share/applications/dashcam-player.desktop",
              "./usr/share/icons/hicolor/256x256/apps/dashcam-player.png",
              "./usr/share/dashcam-player/language/german.lg",
              "./usr/share/dashcam-player/Map/googleMap.html",
              "./usr/share/dashcam-player/Map/leaflet/leaflet.js"})
            QVERIFY2(contents.out.contains(file), file);
        const Run fields = runToEnd(dpkgDeb, {"-f", deb, "Package", "Version", "Depends"});
        QCOMPARE(fields.status, 0);
        const Run version = runToEnd(kProgram, {"--version"});
        QVERIFY(fields.out.contains("Package: dashcam-player\n"));
        // The version keeps its newline here too, so a package revision added to it, such as
        // 0.1-1, would fail.
        QVERIFY(fields.out.contains("Version: " + version.out.mid(version.out.indexOf(' ') + 1)));
        // The libraries found by dpkg-shlibdeps and the plug-ins loaded at run time.
        for (const char *package : {"libqt5webenginewidgets5", "libavcodec59",
                                    "libqt5multimedia5-plugins", "libqt5sql5-sqlite"})
            QVERIFY2(fields.out.contains(package), fields.out.constData());
    }
};

// The moc include after this is needed because a class with Q_OBJECT is defined in a .cpp file.
DASHCAM_TEST_MAIN(TestProgram)
#include "tst_program.moc"
