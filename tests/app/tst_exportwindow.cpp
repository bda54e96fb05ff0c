// test-labels: webengine
// test-timeout: 240
// Exporting from the window, as a user does: a trip of a generated card played, the range
// chosen across its joins with a Shift-drag on the chart and with i / o, shown on the chart and
// the seek bar, cleared with Escape; the dialog accepted; the export announced, and its file
// decoded; Cancel leaving nothing; a whole trip from the list's menu.
#include "app/MainWindow.h"
#include "config/ExportSettings.h"
#include "config/VcConfigure.h"
#include "dashboard/SpeedChart.h"
#include "dashboard/VcSlider.h"
#include "dashboard/VideoInfoView.h"
#include "export/ClipExport.h"
#include "exportui/CropOverlay.h"
#include "exportui/ExportDialog.h"
#include "exportui/ExportJob.h"
#include "exportui/ExportProgress.h"
#include "fixtures/ExportFixtures.h"
#include "fixtures/Fixtures.h"
#include "fixtures/SimulatedClock.h"
#include "fixtures/TestMain.h"
#include "fixtures/WindowFixtures.h"
#include "gps/CameraTrack.h"
#include "media/VcFFPlayer.h"
#include "session/ExportRange.h"
#include "session/PlaybackSession.h"
#include "trips/TripController.h"
#include "trips/TripListWidget.h"
#include "video/LxVideoView.h"
#include "video/VcVideoView.h"

#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QtTest>

#include <cmath>

namespace {

// Seconds of the first video (or sound) stream as decoded by ffprobe, and its picture count.
struct Probe
{
    double video = 0, sound = 0;
    int pictures = 0;
    QSize size;
};

Probe probe(const QString &path)
{
    Probe p;
    QByteArray out;
    fixtures::runTool(fixtures::ffprobeTool(),
                      {"-v", "error", "-count_frames", "-show_entries",
                       "stream=codec_type,duration,nb_read_frames,width,height", "-of", "csv=p=0",
                       path},
                      &out);
    for (const QByteArray &line : out.split('\n')) {
        const QList<QByteArray> f = line.split(',');
        if (f.size() >= 2 && f[0] == "video") {
            p.size = QSize(f.value(1).toInt(), f.value(2).toInt());
            p.video = f.value(3).toDouble();
            p.pictures = f.value(4).toInt();
        } else if (f.size() >= 2 && f[0] == "audio") {
            p.sound = f.value(1).toDouble();
        }
    }
    return p;
}

} // namespace

class TestExportWindow : public QObject
{
    Q_OBJECT
    MainWindow *window = nullptr;
    QString folder;

    bool at(double time, int moment)
    {
        return QTest::qWaitFor(
            [&] {
                PlaybackSession *s = window->session();
                return s->playingMoment() == moment && s->isOpened() &&
                       std::fabs(s->position() - time) < 0.05;
            },
            10000);
    }
    int chartX(double time) const { return window->chart()->xForTime(time); }
    VcSlider *slider() const { return window->infoView()->findChild<VcSlider *>("slider"); }

private slots:
    void initTestCase() { QVERIFY(!exportfixtures::card().isEmpty()); }
    void init()
    {
        fixtures::freshWindowSettings();
        folder = fixtures::tempPath(QString("exports-%1").arg(QTest::currentTestFunction()));
        QDir().mkpath(folder);
        VcConfigure().setString(kExportFolderKey, folder);
        window = new MainWindow;
        window->player()->setClock(std::make_shared<SimulatedClock>(4));
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window));
        window->addFolder(exportfixtures::card(), true);
        QVERIFY(QTest::qWaitFor(
            [&] { return window->session()->isPlayingTrip() && window->session()->isOpened(); },
            60000));
        window->session()->pause();
        QTRY_VERIFY_WITH_TIMEOUT(window->chart()->hasTrack(), 10000);
        QTRY_COMPARE_WITH_TIMEOUT(window->session()->duration(), 12.0, 10000);
    }
    void cleanup()
    {
        delete window;
        window = nullptr;
    }

    void rangeAcrossJoins_exportedByCopy_isAnnounced_andDecodes()
    {
        ExportRange *range = window->exportRange();
        // A Shift-drag on the chart from 1 s to 11 s, over both joins; no seek.
        SpeedChart *chart = window->chart();
        const int y = chart->plotRect().center().y();
        window->session()->seekExact(3);
        QVERIFY(at(3, 0));
        QTest::mousePress(chart, Qt::LeftButton, Qt::ShiftModifier, QPoint(chartX(1), y));
        QTest::mouseRelease(chart, Qt::LeftButton, Qt::ShiftModifier, QPoint(chartX(11), y));
        QVERIFY(range->isSet());
        QVERIFY(std::fabs(range->from() - 1) < 0.1 && std::fabs(range->to() - 11) < 0.1);
        QVERIFY(std::fabs(chart->exportRangeFrom() - range->from()) < 1e-9);
        // The seek bar places it once it knows the time line's length (the first picture's
        // notice).
        QTRY_VERIFY(std::fabs(slider()->exportRangeTo() - range->to() / 12) < 1e-9);
        QTest::qWait(200);
        QVERIFY(std::fabs(window->session()->position() - 3) < 0.05);
        // Escape clears it from the chart and the seek bar.
        QTest::keyClick(window, Qt::Key_Escape);
        QVERIFY(!range->isSet());
        QCOMPARE(chart->exportRangeFrom(), -1.0);
        QCOMPARE(slider()->exportRangeFrom(), -1.0);

        // In at 2 s in the first clip, out at 9 s in the third.
        window->session()->seekExact(2);
        QVERIFY(at(2, 0));
        QTest::keyClick(window, Qt::Key_I);
        window->session()->seekExact(9);
        QVERIFY(at(9, 2));
        QTest::keyClick(window, Qt::Key_O);
        QVERIFY(range->isSet());
        QVERIFY(std::fabs(range->from() - 2) < 0.05 && std::fabs(range->to() - 9) < 0.05);
        QVERIFY(std::fabs(chart->exportRangeTo() - range->to()) < 1e-9);

        QTest::keyClick(window, Qt::Key_E);
        QTRY_VERIFY(window->exportDialog() && window->exportDialog()->isVisible());
        ExportDialog *dialog = window->exportDialog();
        QCOMPARE(dialog->nameEdit()->text(), folder + "/2024-03-15_14-25-32.mp4");
        QVERIFY(!dialog->estimateLabel()->text().isEmpty());
        QVERIFY(!dialog->estimateLabel()->toolTip().isEmpty());
        dialog->exportButton()->click();
        const QString output = folder + "/2024-03-15_14-25-32.mp4";
        QTRY_COMPARE_WITH_TIMEOUT(window->exportProgress()->finishedPath(), output, 60000);
        QVERIFY(window->exportProgress()->isVisible());
        // Over the bottom of the picture, above the other cameras' views.
        QCOMPARE(window->exportProgress()->geometry().bottom(),
                 window->videoView()->geometry().bottom());
        QVERIFY(window->exportProgress()->showButton()->isVisible());
        QVERIFY(window->exportProgress()->text().contains("2024-03-15_14-25-32.mp4"));
        // Playback was left where it was.
        QVERIFY(std::fabs(window->session()->position() - 9) < 0.05);

        // Seven seconds of pictures (70, and the two a B-frame tail adds at most) with sound.
        const Probe p = probe(output);
        QVERIFY2(std::fabs(p.video - 7) < 0.35, qPrintable(QString::number(p.video)));
        QVERIFY2(p.pictures >= 70 && p.pictures <= 72, qPrintable(QString::number(p.pictures)));
        QVERIFY2(std::fabs(p.sound - 7) < 0.1, qPrintable(QString::number(p.sound)));
        // The route comes back from the file, its clock kept.
        Track track;
        QVERIFY(readTrack(output, track));
        QVERIFY2(track.samples.size() >= 6 && track.samples.size() <= 8,
                 qPrintable(QString::number(track.samples.size())));
    }

    void cancel_inTheWindow_leavesNoFile()
    {
        window->exportRange()->set(1, 11);
        window->openExportDialog();
        QTRY_VERIFY(window->exportDialog());
        ExportDialog *dialog = window->exportDialog();
        dialog->modeBox()->setCurrentIndex(ExportDialog::Reencode);
        // Large pictures at the best preset: still under way when Cancel is pressed.
        const QString output = dialog->nameEdit()->text();
        ExportProgress *strip = window->exportProgress();
        bool clicked = false;
        connect(window->exportJob(), &ExportJob::progress, strip, [&] {
            if (!clicked && strip->cancelButton()->isVisible()) {
                clicked = true;
                strip->cancelButton()->click();
            }
        });
        for (QComboBox *box : dialog->findChildren<QComboBox *>())
            if (box->count() == 5 && box->itemText(1).startsWith("1920"))
                box->setCurrentIndex(1);
        dialog->exportButton()->click();
        QVERIFY(strip->isVisible());
        QTRY_VERIFY_WITH_TIMEOUT(!window->exportJob()->isRunning(), 60000);
        QVERIFY(clicked);
        QVERIFY2(strip->text().contains("cancelled"), qPrintable(strip->text()));
        QVERIFY(!QFileInfo::exists(output));
        QCOMPARE(QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
                 QStringList());
    }

    // Quitting while an export runs asks first; "No" leaves it running, "Yes" stops it and
    // leaves nothing behind.
    void quit_whileExporting_asksFirst()
    {
        QVERIFY(window->exportMayEnd()); // nothing runs
        window->exportRange()->set(1, 11);
        window->openExportDialog();
        QTRY_VERIFY(window->exportDialog());
        ExportDialog *dialog = window->exportDialog();
        dialog->modeBox()->setCurrentIndex(ExportDialog::Reencode);
        for (QComboBox *box : dialog->findChildren<QComboBox *>())
            if (box->count() == 5 && box->itemText(1).startsWith("1920"))
                box->setCurrentIndex(1);
        const QString output = dialog->nameEdit()->text();
        dialog->exportButton()->click();
        QVERIFY(window->exportJob()->isRunning());
        auto answer = [](QMessageBox::StandardButton button) {
            QTimer::singleShot(100, [button] {
                auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
                if (box)
                    box->button(button)->click();
            });
        };
        answer(QMessageBox::No);
        QVERIFY(!window->exportMayEnd());
        QVERIFY(window->exportJob()->isRunning());
        answer(QMessageBox::Yes);
        QVERIFY(window->exportMayEnd());
        QTRY_VERIFY_WITH_TIMEOUT(!window->exportJob()->isRunning(), 60000);
        QVERIFY(!QFileInfo::exists(output));
    }

    // The crop drawn over the picture comes back to the dialog and sizes the re-encode;
    // Escape while drawing gives it up and keeps the range.
    void crop_drawnOnThePicture_sizesTheReencode()
    {
        VcVideoView *view = window->videoView()->videoView();
        window->session()->seekExact(2);
        QTRY_VERIFY_WITH_TIMEOUT(view->pictureSize().isValid(), 10000);
        window->exportRange()->set(1, 3);
        window->openExportDialog();
        QTRY_VERIFY(window->exportDialog());
        ExportDialog *dialog = window->exportDialog();
        dialog->modeBox()->setCurrentIndex(ExportDialog::Reencode);
        auto *draw = dialog->findChild<QPushButton *>("exportCropDraw");
        draw->click();
        QVERIFY(!dialog->isVisible());
        CropOverlay *overlay = window->cropOverlay();
        QVERIFY(overlay && overlay->isVisible());
        QTest::keyClick(window, Qt::Key_Escape);
        QTRY_VERIFY(dialog->isVisible());
        QVERIFY(!overlay->isVisible());
        QCOMPARE(dialog->crop(), QRect());
        QVERIFY(window->exportRange()->isSet());

        draw->click();
        // The picture's left half, where the window shows it.
        const QRectF shown = view->pictureRect().translated(view->pos());
        QTest::mousePress(overlay, Qt::LeftButton, {}, shown.topLeft().toPoint() + QPoint(1, 1));
        QTest::mouseRelease(overlay, Qt::LeftButton, {},
                            QPoint(int(shown.center().x()), int(shown.bottom()) - 1));
        QTRY_VERIFY(dialog->isVisible());
        const QRect crop = dialog->crop();
        QVERIFY2(std::abs(crop.width() - 80) <= 4 && std::abs(crop.height() - 120) <= 4,
                 qPrintable(QString("%1 x %2").arg(crop.width()).arg(crop.height())));
        const QString output = dialog->nameEdit()->text();
        dialog->exportButton()->click();
        QTRY_COMPARE_WITH_TIMEOUT(window->exportProgress()->finishedPath(), output, 60000);
        QCOMPARE(probe(output).size, crop.size());
    }

    void wholeTrip_fromTheList_leavesThePlayingRangeAlone()
    {
        window->exportRange()->set(1, 3);
        window->openExportDialogFor(1, -1);
        QTRY_VERIFY(window->exportDialog());
        const ClipExportRequest r = window->exportDialog()->request();
        QCOMPARE(r.drive.clips.size(), 1);
        QCOMPARE(r.from, 0.0);
        QCOMPARE(r.to, 4.0);
        QVERIFY(r.output.endsWith("2024-03-15_14-27-42.mp4"));
        window->openExportDialogFor(0, 1); // the second clip of the trip playing
        QTRY_VERIFY(window->exportDialog());
        const ClipExportRequest m = window->exportDialog()->request();
        QCOMPARE(m.from, 4.0);
        QCOMPARE(m.to, 8.0);
        QCOMPARE(window->exportRange()->to(), 3.0);
    }
};

DASHCAM_TEST_MAIN(TestExportWindow)
#include "tst_exportwindow.moc"
