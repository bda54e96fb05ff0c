// "Export track…": the playlist's entry names the row's recordings; the file gets the format
// its name ends in; no track or an unwritable place leaves nothing half-written.
#include "app/TrackExportFile.h"
#include "fixtures/GpsFixtures.h"
#include "fixtures/TestMain.h"
#include "library/PanelDriver.h"
#include "library/VcListWidget.h"
#include "library/VcVideoListWidget.h"

#include <QJsonDocument>
#include <QSignalSpy>

// Exports a short generated recording to the temporary folder and checks both the returned result
// and the bytes on disk, including that a failed export leaves an existing file alone.
// initTestCase() makes the recording once and the tests share its path. The last test goes through
// the playlist's context menu and stops at the signal that carries the paths, so nothing is
// exported there.
class TestTrackExportFile : public QObject
{
    Q_OBJECT
    QString drive;
private slots:
    void initTestCase()
    {
        drive = fixtures::gpsRecording("exportfile.mp4", fixtures::rmcCues(fixtures::drive(5)));
        QVERIFY(!drive.isEmpty());
    }

    void formatFromName_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("starts");
        QTest::newRow("gpx") << "out.gpx" << QByteArray("<?xml");
        QTest::newRow("kml, any case") << "out.KML" << QByteArray("<?xml");
        QTest::newRow("geojson") << "out.geojson" << QByteArray("{\"type\":\"FeatureCollection\"");
    }
    void formatFromName()
    {
        QFETCH(QString, name);
        QFETCH(QByteArray, starts);
        const QString target = fixtures::tempPath(name);
        QCOMPARE(exportTrackFile({drive}, target), TrackExportResult::Written);
        QFile f(target);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QVERIFY(f.readAll().startsWith(starts));
    }

    void noTrack_unknownFormat_unwritable_keepWhatWasThere()
    {
        const QString target = fixtures::tempPath("kept.gpx");
        QFile old(target);
        QVERIFY(old.open(QIODevice::WriteOnly));
        old.write("old");
        // Closing flushes "old" to disk before the export is pointed at the same path; the object
        // is reopened at the end to read it back.
        old.close();
        const QString noGps = fixtures::standard(fixtures::Standard::NotMedia);
        // The suffix is valid and the target exists, so only the missing track can stop this
        // export, and it must do so before the target is truncated.
        QCOMPARE(exportTrackFile({noGps}, target), TrackExportResult::NoTrack);
        QCOMPARE(exportTrackFile({drive}, fixtures::tempPath("out.txt")),
                 TrackExportResult::UnknownFormat);
        // The suffix .jsonl is accepted too, beyond the three that the data rows export.
        QVERIFY(!hasTrackExportSuffix("out.txt") && hasTrackExportSuffix("a.jsonl"));
        // Track and suffix are both good here; the missing parent folders make the write fail.
        QCOMPARE(exportTrackFile({drive}, fixtures::tempPath("no/such/folder/out.gpx")),
                 TrackExportResult::WriteFailed);
        QVERIFY(old.open(QIODevice::ReadOnly));
        QCOMPARE(old.readAll(), QByteArray("old"));
    }

    void playlistEntry_namesTheRowsRecordings()
    {
        VcVideoListWidget panel(nullptr);
        panel.resize(300, 340);
        panel.show();
        panel.addFile(drive, false);
        // The spy has to be connected before the menu runs, or the signal would go unrecorded.
        QSignalSpy spy(&panel, &VcVideoListWidget::exportTrackRequested);
        paneldriver::runContextMenu(panel, panel.listWidget()->item(0), "export_track");
        QCOMPARE(spy.size(), 1);
        QCOMPARE(spy[0][0].toStringList(), QStringList{drive});
        // Over empty space there is no such entry.
        QVERIFY(!paneldriver::runContextMenu(panel, nullptr).contains("export_track"));
    }
};

DASHCAM_TEST_MAIN(TestTrackExportFile)
#include "tst_trackexportfile.moc"
