// test-timeout: 240
// The export as the window prepares it, without the window: the time line's range as the
// engine's drive (across joins and gaps, the next trip left out), the dialog's defaults (the
// name from the range's start, the folder from the settings), its rules (blurring needs a
// re-encode, NMEA a MOV, an existing file a yes) and its estimate against a real export.
#include "blur/RegionStore.h"
#include "config/ExportSettings.h"
#include "config/VcConfigure.h"
#include "export/ClipExport.h"
#include "export/DriveRegions.h"
#include "exportui/ExportDialog.h"
#include "exportui/ExportEstimate.h"
#include "exportui/ExportSource.h"
#include "fixtures/ExportFixtures.h"
#include "fixtures/Fixtures.h"
#include "fixtures/TestMain.h"
#include "fixtures/WindowFixtures.h"
#include "trips/CardScan.h"
#include "trips/TripGrouping.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStandardPaths>
#include <QtTest>

#include <algorithm>

using Moments = QVector<QPair<double, double>>;

namespace {

// A trip of moments at these seconds with these lengths, each one readable clip "cN".
Trip tripOf(const QVector<QPair<double, double>> &moments)
{
    Trip trip;
    trip.start = 1710512730000; // 2024-03-15 14:25:30 on the camera's clock
    // The moments' times are seconds from the trip's start, while the trip and its clips hold
    // milliseconds on the camera's clock.
    for (const auto &m : moments) {
        Moment moment;
        moment.start = trip.start + WallMs(m.first * 1000);
        moment.duration = m.second;
        Clip clip;
        // The number is the count before this moment is appended, so the first clip is "c0".
        clip.path = QString("c%1").arg(trip.moments.size());
        clip.readable = true;
        clip.duration = m.second;
        clip.start = moment.start;
        moment.clips.append(clip);
        trip.moments.append(moment);
    }
    // The end of the last moment, not the sum of the lengths, so gaps count: {0, 4} and {6, 4}
    // make 10 s, not 8. The list must not be empty, as last() needs an element.
    trip.duration = moments.last().first + moments.last().second;
    return trip;
}

QVector<Trip> scannedCard()
{
    // Goes the way from files to trips: find the clips, read each one, then group them. The tests
    // below rely on the first trip being the one with three front clips of 4 s.
    QVector<Clip> clips;
    for (const QString &path : findClips(exportfixtures::card()))
        clips.append(readClip(path));
    return groupClips(clips);
}

} // namespace

// Takes the export from a range on a trip's time line to the request the dialog hands over. The
// tests share one chain: exportSourceFor turns trip and range into a drive with its own from and
// to, these fill a ClipExportRequest, the dialog starts from that request, and request() gives
// back what its boxes now say. estimateExport is checked on such requests as well. Settings are
// state shared between tests, which is why they are renewed before each one.
class TestExportDialog : public QObject
{
    Q_OBJECT

private slots:
    // A failure here makes Qt Test skip the test functions, so a missing card is reported once and
    // not by each test that scans it.
    void initTestCase() { QVERIFY(!exportfixtures::card().isEmpty()); }
    // Qt Test calls this before each test function and each data row. The defaults test stores a
    // folder and a number of seconds, and itself expects to begin with neither set.
    void init() { fixtures::freshWindowSettings(); }

    // The range on the window's time line becomes the same pictures on the drive.
    void source_data()
    {
        QTest::addColumn<Moments>("moments");
        QTest::addColumn<double>("from");
        QTest::addColumn<double>("to");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<QStringList>("spans"); // clip:from-to
        const Moments joined{{0, 4}, {4, 4}, {8, 4}};
        // The clips start at 0, 4 and 8: the range enters the first at 2, takes the second whole
        // and ends 9 - 8 = 1 s into the third.
        QTest::newRow("across two joins")
            << joined << 2.0 << 9.0 << true << QStringList{"c0:2-4", "c1:0-4", "c2:0-1"};
        // A join belongs to the clip that begins there: 4 gives no empty piece of c0, and 8 none
        // of c2.
        QTest::newRow("on a join") << joined << 4.0 << 8.0 << true << QStringList{"c1:0-4"};
        QTest::newRow("past the trip's end: its last clip's end")
            << joined << 10.0 << 99.0 << true << QStringList{"c2:2-4"};
        QTest::newRow("empty") << joined << 5.0 << 5.0 << false << QStringList{};
        const Moments gap{{0, 4}, {6, 4}};
        // 5 lies between c0's end at 4 and c1's start at 6, so the range begins at 6 and its end
        // at 8 is 2 s into c1.
        QTest::newRow("from the gap: the next clip's start")
            << gap << 5.0 << 8.0 << true << QStringList{"c1:0-2"};
        // The time line shows an overlap once, after the first clip's end; the drive keeps
        // the clips at their starts.
        const Moments overlap{{0, 4.5}, {4, 4}};
        // c1 appears on the time line from 4.5, so 5.5 and 7.5 are 1 s and 3 s into it. On the
        // drive c1 starts at 4, where the same pictures lie at 5 and 7; passing the numbers
        // through unchanged would give 1.5 to 3.5.
        QTest::newRow("overlapping clips, same pictures")
            << overlap << 5.5 << 7.5 << true << QStringList{"c1:1-3"};
    }
    void source()
    {
        QFETCH(Moments, moments);
        QFETCH(double, from);
        QFETCH(double, to);
        QFETCH(bool, ok);
        QFETCH(QStringList, spans);
        const Trip trip = tripOf(moments);
        ExportSource source;
        QString why;
        QCOMPARE(exportSourceFor(&trip, TripTimeline(trip), QString(), from, to, source, &why), ok);
        // A refusal has to come with a reason, and there is no drive worth comparing after it.
        if (!ok) {
            QVERIFY(!why.isEmpty());
            return;
        }
        // Spans are compared as text, so a failure prints clip and times at once. Whole seconds
        // come out without decimals, which is how the rows are written.
        QStringList got;
        for (const ClipSpan &s : spansOf(source.drive, source.from, source.to))
            got << QString("%1:%2-%3").arg(s.path).arg(s.from).arg(s.to);
        QCOMPARE(got, spans);
    }

    void source_ofTheCard_leavesTheNextTripOut_andKeepsTheRearCamera()
    {
        const QVector<Trip> trips = scannedCard();
        QCOMPARE(trips.size(), 2);
        const Trip &trip = trips.first();
        ExportSource source;
        // An end far past everything is cut to this trip's end: three clips of 4 s give 12, with
        // nothing of the second trip. The reason may be left out by passing null.
        QVERIFY(exportSourceFor(&trip, TripTimeline(trip), QString(), 0, 1e9, source, nullptr));
        const QVector<ClipSpan> spans = spansOf(source.drive, source.from, source.to);
        QCOMPARE(spans.size(), 3);
        QCOMPARE(spans.last().path, exportfixtures::tripOneFronts().last());
        QCOMPARE(source.to, 12.0);
        // The front clip leads the span, and the rear camera's recording of the same time goes
        // with it.
        QCOMPARE(spans.first().others.size(), 1);
        // A single recording: its own time line.
        QVERIFY(
            exportSourceFor(nullptr, TripTimeline(), spans.first().path, 1, 99, source, nullptr));
        QCOMPARE(source.drive.clips.size(), 1);
        QCOMPARE(source.to, 4.0);
        QVERIFY(
            !exportSourceFor(nullptr, TripTimeline(), "/nothing/here.mp4", 0, 1, source, nullptr));
    }

    // The regions kept for the front and the rear clips reach the dialog; blurring takes all
    // of them, not blurring none.
    void regions_ofEveryCamera_onlyWhenBlurring()
    {
        const Trip trip = scannedCard().first();
        ExportSource source;
        QVERIFY(exportSourceFor(&trip, TripTimeline(trip), QString(), 0, 12, source, nullptr));
        RegionStore store(fixtures::tempPath("regions"));
        BlurRegion plate;
        plate.name = "plate";
        // Keys are stored in the clip's own seconds; addStoredRegions has to move them to the
        // drive's time.
        plate.setKey(1, QRectF(10, 10, 20, 10));
        plate.setKey(3, QRectF(20, 10, 20, 10));
        const QString front = exportfixtures::tripOneFronts().at(1);
        QString rear = exportfixtures::tripOneFronts().at(0);
        // The rear file has the same name as the front one but for the letter before the
        // extension.
        rear.replace("F.MP4", "R.MP4");
        QVERIFY(store.save(front, {plate}, nullptr));
        QVERIFY(store.save(rear, {plate}, nullptr));
        ClipExportRequest base;
        base.drive = source.drive;
        base.from = source.from;
        base.to = source.to;
        addStoredRegions(store, base);
        ExportDialog dialog(base, 2);
        QVERIFY(dialog.blurBox()->isEnabled());
        // The card's three rear clips hold the same bytes: the store, which knows a recording by
        // its content, gives each of them the region.
        QVERIFY2(dialog.blurBox()->text().endsWith("(4)"), qPrintable(dialog.blurBox()->text()));
        ClipExportRequest r = dialog.request();
        // The base request carries the stored regions, but while the box is unticked the dialog
        // gives out none, and so has no need to re-encode.
        QVERIFY(r.blur.empty() && r.cameraBlur.empty() && !r.reencode);
        dialog.blurBox()->setChecked(true);
        r = dialog.request();
        QVERIFY(r.reencode);
        // The lead camera's regions are in blur, and the others' are kept apart in cameraBlur,
        // under one entry for each camera. The single entry here holds the rear's three.
        QCOMPARE(r.blur.size(), size_t(1));
        QCOMPARE(r.blur.front().keys.front().t, 5.0); // the second clip starts 4 s in
        QCOMPARE(r.cameraBlur.size(), size_t(1));
        QCOMPARE(r.cameraBlur.begin()->second.size(), size_t(3));
    }

    void defaults_nameTheRangesStart_inTheExportFolder()
    {
        const Trip trip = scannedCard().first();
        ExportSource source;
        QVERIFY(exportSourceFor(&trip, TripTimeline(trip), QString(), 5.5, 9, source, nullptr));
        const QString videos = QStandardPaths::writableLocation(QStandardPaths::MoviesLocation);
        QVERIFY(videos.startsWith(QDir::homePath())); // the test's own home
        // The name holds whole seconds only, so the half second of 5.5 is dropped. Two ranges
        // starting within the same second therefore get the same name, which the question about
        // replacing has to catch.
        QCOMPARE(ExportDialog::defaultOutput(source.drive, source.from),
                 videos + "/2024-03-15_14-25-35.mp4");
        // The folder is not passed along: defaultOutput reads it from the settings on each call,
        // so the same arguments now give another path.
        VcConfigure().setString(kExportFolderKey, fixtures::tempPath("chosen"));
        QCOMPARE(ExportDialog::defaultOutput(source.drive, source.from),
                 fixtures::tempPath("chosen") + "/2024-03-15_14-25-35.mp4");
        // Without a clock there is no date to name the file by, so a fixed name is used and the 3
        // plays no part in it.
        ExportDrive clockless = source.drive;
        clockless.start = kNoStart;
        QCOMPARE(ExportDialog::defaultOutput(clockless, 3),
                 fixtures::tempPath("chosen") + "/export.mp4");
        QCOMPARE(exportSecondsBefore(), 10);
        QCOMPARE(exportSecondsAfter(), 10);
        // A stored value beyond the range is cut when read: 100000 comes back as 600.
        VcConfigure().setInt(kExportBeforeKey, 100000);
        QCOMPARE(exportSecondsBefore(), 600);

        ClipExportRequest base;
        base.drive = source.drive;
        base.from = source.from;
        base.to = source.to;
        // The base has no output, so the dialog fills in the default one. The second argument is
        // the number of cameras.
        ExportDialog dialog(base, 2);
        const ClipExportRequest r = dialog.request();
        QCOMPARE(r.output, fixtures::tempPath("chosen") + "/2024-03-15_14-25-35.mp4");
        QVERIFY(!r.reencode && !r.exact && r.gpmd && !r.nmea && !r.gpx && r.blur.empty());
        QCOMPARE(r.from, 5.5);
        QVERIFY(!dialog.blurBox()->isEnabled());   // nothing marked
        QVERIFY(!dialog.layoutBox()->isEnabled()); // a copy keeps the lead as it is
        // A copy can take the other camera as a track of its own; a re-encode lays it out.
        QVERIFY(dialog.allCamerasBox()->isEnabled());
        dialog.allCamerasBox()->setChecked(true);
        QVERIFY(dialog.request().allCameras);
        // The second camera's track is copied too, so the estimate has to count its bytes.
        QVERIFY(estimateExport(dialog.request()).bytes > estimateExport(r).bytes);
        dialog.modeBox()->setCurrentIndex(ExportDialog::Reencode);
        QVERIFY(!dialog.allCamerasBox()->isEnabled());
        // The box was ticked above, yet the request leaves it out: a choice that does not apply to
        // the mode must not reach the export.
        QVERIFY(!dialog.request().allCameras);
    }

    void rules_blurNeedsReencode_nmeaNeedsMov_layoutsNeedCameras()
    {
        const Trip trip = scannedCard().first();
        ExportSource source;
        QVERIFY(exportSourceFor(&trip, TripTimeline(trip), QString(), 2, 9, source, nullptr));
        ClipExportRequest base;
        base.drive = source.drive;
        base.from = source.from;
        base.to = source.to;
        BlurRegion plate;
        // Set on the request directly, so these times are already the drive's, inside the range of
        // 2 to 9.
        plate.setKey(2, QRectF(10, 10, 20, 10));
        plate.setKey(3, QRectF(10, 10, 20, 10));
        base.blur = {plate};
        ExportDialog dialog(base, 1);
        dialog.show();
        QVERIFY(dialog.blurBox()->isEnabled());
        dialog.blurBox()->setChecked(true);
        // Ticking the box changes the mode and locks it, so that a copy, which cannot alter the
        // pictures, is out of reach while blurring is on.
        QCOMPARE(dialog.modeBox()->currentIndex(), int(ExportDialog::Reencode));
        QVERIFY(!dialog.modeBox()->isEnabled());
        QVERIFY(dialog.findChild<QLabel *>() != nullptr);
        ClipExportRequest r = dialog.request();
        QVERIFY(r.reencode);
        QCOMPARE(r.blur.size(), size_t(1));
        dialog.blurBox()->setChecked(false);
        QVERIFY(dialog.modeBox()->isEnabled());
        // Set by hand, so the check below does not depend on which mode the unticking leaves
        // behind.
        dialog.modeBox()->setCurrentIndex(ExportDialog::Copy);
        QVERIFY(dialog.request().blur.empty());

        QVERIFY(!dialog.allCamerasBox()->isEnabled());
        // One camera: only "front" can be chosen.
        auto *model = dialog.layoutBox()->model();
        // The unavailable layouts stay in the list but are disabled row by row, so the flags have
        // to be asked of the model.
        QVERIFY(model->flags(model->index(0, 0)) & Qt::ItemIsEnabled);
        QVERIFY(!(model->flags(model->index(2, 0)) & Qt::ItemIsEnabled));

        // A crop goes with a re-encode only, and × takes it away.
        dialog.setCrop(QRect(20, 10, 100, 80));
        QCOMPARE(dialog.request().crop, QRect());
        // The crop given in copy mode was held back, not lost: switching the mode brings it into
        // the request without setting it again.
        dialog.modeBox()->setCurrentIndex(ExportDialog::Reencode);
        QCOMPARE(dialog.request().crop, QRect(20, 10, 100, 80));
        QVERIFY(dialog.findChild<QLabel *>("exportCropText")->text().startsWith("100 × 80"));
        // The crop's size replaces the source's 160 × 120 as the size of the exported picture.
        QCOMPARE(estimateExport(dialog.request()).pictureSize, QSize(100, 80));
        dialog.setCrop(QRect());
        QCOMPARE(dialog.request().crop, QRect());
        dialog.modeBox()->setCurrentIndex(ExportDialog::Copy);

        auto *gps = dialog.findChild<QComboBox *>("exportGps");
        // This choice keeps the GPMD track and adds NMEA, which needs a MOV, so the dialog changes
        // the name's ending itself.
        gps->setCurrentIndex(1);
        QVERIFY(dialog.nameEdit()->text().endsWith(".mov"));
        r = dialog.request();
        QVERIFY(r.gpmd && r.nmea);
    }

    // The car's telemetry is one of the overlays: its box puts it into the request.
    void overlays_includeTheCarsTelemetry()
    {
        // An empty request, with no clips and no range, must be enough to build the dialog.
        ExportDialog dialog(ClipExportRequest(), 1);
        QCheckBox *telemetry = nullptr;
        // Found by its label, so a new wording has to be changed here too. If none matches, the
        // pointer stays null and the check below ends the test before it is used.
        for (QCheckBox *box : dialog.findChildren<QCheckBox *>())
            if (box->text() == "Car telemetry")
                telemetry = box;
        QVERIFY(telemetry);
        // Overlays are drawn into the pictures, so the re-encode is chosen before the request is
        // read.
        dialog.modeBox()->setCurrentIndex(ExportDialog::Reencode);
        telemetry->setChecked(true);
        const QVector<OverlayItem> items = dialog.request().overlays.items;
        QVERIFY(std::any_of(items.cbegin(), items.cend(), [](const OverlayItem &item) {
            return item.kind == OverlayItem::Telemetry && item.corner == Corner::BottomLeft;
        }));
    }

    void accept_asksBeforeReplacing()
    {
        const Trip trip = scannedCard().first();
        ExportSource source;
        QVERIFY(exportSourceFor(&trip, TripTimeline(trip), QString(), 2, 9, source, nullptr));
        ClipExportRequest base;
        base.drive = source.drive;
        base.from = source.from;
        base.to = source.to;
        base.output = fixtures::tempPath("there.mp4");
        QVERIFY(fixtures::writeFile(base.output, "old"));
        ExportDialog dialog(base, 2);
        QStringList asked;
        bool answer = false;
        // Stands in for the message box, which would block the test. It holds answer by reference,
        // so changing the variable further down changes the reply.
        dialog.setReplaceQuestion([&](const QString &path) {
            asked << path;
            return answer;
        });
        dialog.show();
        dialog.exportButton()->click();
        QCOMPARE(asked, QStringList{base.output});
        // Rejected is also the result of a dialog that was never closed, so only its being visible
        // shows that "no" keeps it open for another name.
        QVERIFY(dialog.isVisible());
        QCOMPARE(dialog.result(), int(QDialog::Rejected));
        answer = true;
        dialog.exportButton()->click();
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
        // The yes travels in the request, as the export runs later and has to know that the
        // existing file may go.
        QVERIFY(dialog.request().replaceExisting);
        // A new name asks nothing.
        asked.clear();
        ExportDialog fresh(base, 2);
        // Answers no, so a question asked by mistake would also stop the dialog from being
        // accepted.
        fresh.setReplaceQuestion([&](const QString &path) {
            asked << path;
            return false;
        });
        fresh.nameEdit()->setText(fixtures::tempPath("new"));
        fresh.exportButton()->click();
        QVERIFY(asked.isEmpty());
        QCOMPARE(fresh.result(), int(QDialog::Accepted));
        // The name was typed without an ending; the dialog adds the one for its container.
        QCOMPARE(fresh.request().output, fixtures::tempPath("new.mp4"));
        QVERIFY(!fresh.request().replaceExisting);
    }

    // The copy's estimate against the file the copy writes; the re-encode's grows with the
    // quality and the picture.
    void estimate_isNearTheCopy_andOrdersTheReencodes()
    {
        const Trip trip = scannedCard().first();
        ExportSource source;
        QVERIFY(exportSourceFor(&trip, TripTimeline(trip), QString(), 2, 10, source, nullptr));
        ClipExportRequest r;
        r.drive = source.drive;
        r.from = source.from;
        r.to = source.to;
        r.output = fixtures::tempPath("estimate.mp4");
        // Estimated before the export runs, so the finished file cannot influence it.
        const ExportEstimate copy = estimateExport(r);
        ClipExportResult result;
        QString why;
        QVERIFY2(ClipExport::run(r, result, {}, nullptr, &why), qPrintable(why));
        const qint64 written = QFileInfo(r.output).size();
        // A wide band, since this is an estimate: 1,000,000 bytes written allow anything between
        // 600,000 and 1,500,000.
        QVERIFY2(copy.bytes > written * 0.6 && copy.bytes < written * 1.5,
                 qPrintable(QString("%1 estimated, %2 written").arg(copy.bytes).arg(written)));
        QVERIFY(copy.seconds > 0 && copy.seconds < 5);
        QCOMPARE(copy.pictureSize, QSize(160, 120));

        r.reencode = true;
        ExportEstimate last;
        // Each quality must cost more bytes and more time than the one before. Afterwards last
        // holds the estimate for quality 2, and r keeps that quality for the comparison with the
        // large picture.
        for (int q = 0; q < 3; ++q) {
            r.quality = q;
            const ExportEstimate e = estimateExport(r);
            QVERIFY(e.bytes > last.bytes && e.seconds > last.seconds);
            last = e;
        }
        r.size = QSize(1920, 1080);
        const ExportEstimate big = estimateExport(r);
        QCOMPARE(big.pictureSize, QSize(1920, 1080));
        // 1920 × 1080 has 108 times the pixels of 160 × 120, but the bytes are asked to grow only
        // tenfold because the sound does not grow with the picture.
        QVERIFY(big.bytes > 10 * last.bytes); // the sound is the same
        // Cleared first, as a fixed size would hide what the layout gives: two pictures of 160 ×
        // 120 side by side are 320 × 120.
        r.size = QSize();
        r.layout = ExportLayout::Side;
        QCOMPARE(estimateExport(r).pictureSize, QSize(320, 120));
        // Nothing to read: nothing estimated, nothing thrown.
        r.drive = ExportDrive();
        QCOMPARE(estimateExport(r).bytes, qint64(0));
    }

    // Clips that are broken, cut short, empty or not media: the estimate reads what it can
    // and stays finite; a trip whose clip cannot be read is refused, naming it.
    void hostileClips_estimateStaysFinite_andTheSourceSaysWhy_data()
    {
        QTest::addColumn<int>("which");
        // The enum goes through the table as an int, a type Qt Test knows without registration,
        // and is cast back when fetched.
        QTest::newRow("truncated") << int(fixtures::Standard::Truncated);
        QTest::newRow("zero bytes") << int(fixtures::Standard::ZeroBytes);
        QTest::newRow("not media") << int(fixtures::Standard::NotMedia);
    }
    void hostileClips_estimateStaysFinite_andTheSourceSaysWhy()
    {
        QFETCH(int, which);
        const QString path = fixtures::standard(fixtures::Standard(which));
        QVERIFY(!path.isEmpty());
        ClipExportRequest r;
        DriveClip clip;
        clip.path = path;
        // The length is claimed, not read from the file, so the estimate gets a range of 5 s over
        // a clip that may hold nothing.
        clip.duration = 5;
        r.drive.clips = {clip};
        r.to = 5;
        for (bool reencode : {false, true}) {
            r.reencode = reencode;
            const ExportEstimate e = estimateExport(r);
            QVERIFY(e.bytes >= 0 && std::isfinite(e.seconds) && e.seconds >= 0);
        }
        Trip trip = tripOf({{0, 5}});
        // tripOf names its clip "c0" and marks it readable; both are replaced so that the refusal
        // has a real path to name.
        trip.moments[0].clips[0].path = path;
        trip.moments[0].clips[0].readable = false;
        ExportSource source;
        QString why;
        QVERIFY(!exportSourceFor(&trip, TripTimeline(trip), QString(), 0, 5, source, &why));
        QVERIFY2(why.contains(path), qPrintable(why));
        // Given alone, the file is opened itself. The empty one and the one that is not media must
        // be refused; for the truncated one either answer is accepted.
        QVERIFY(!exportSourceFor(nullptr, TripTimeline(), path, 0, 5, source, &why) ||
                which == int(fixtures::Standard::Truncated));
    }
};

// The include after this line brings in what moc makes of the class above. A Q_OBJECT class
// declared in a .cpp file needs it to link.
DASHCAM_TEST_MAIN(TestExportDialog)
#include "tst_exportdialog.moc"
