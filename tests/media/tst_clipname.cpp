// Clip names of each camera scheme: start, camera and kind; names that say nothing.
#include "fixtures/TestMain.h"
#include "media/ClipName.h"

#include <QDateTime>
#include <QtTest>

class TestClipName : public QObject
{
    Q_OBJECT
private slots:
    void parse_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("start"); // empty: none in the name
        QTest::addColumn<QString>("camera");
        QTest::addColumn<QString>("kind");
        const QString t = "2024-03-15T14:25:30";
        QTest::newRow("date_time_counter F") << "2024_0315_142530_0001F.MP4" << t << "front"
                                             << "normal";
        QTest::newRow("date_time_counter R") << "2024_0315_142530_0001R.MP4" << t << "rear"
                                             << "normal";
        QTest::newRow("stamp14 F") << "20240315142530_000123F.MP4" << t << "front"
                                   << "normal";
        QTest::newRow("stamp14 A") << "20240315142530_000123A.MP4" << t << "front"
                                   << "normal";
        QTest::newRow("stamp14 B") << "20240315142530_000123B.mp4" << t << "rear"
                                   << "normal";
        QTest::newRow("prefix NO F") << "NO20240315-142530-000123F.MP4" << t << "front"
                                     << "normal";
        QTest::newRow("prefix EV F") << "EV20240315-142530-000123F.MP4" << t << "front"
                                     << "event";
        QTest::newRow("prefix PA B") << "PA20240315-142530-000123B.MP4" << t << "rear"
                                     << "parking";
        QTest::newRow("prefix MA F") << "MA20240315-142530-000123F.MP4" << t << "front"
                                     << "manual";
        QTest::newRow("letters NF") << "20240315_142530_NF.mp4" << t << "front"
                                    << "normal";
        QTest::newRow("letters NR") << "20240315_142530_NR.mp4" << t << "rear"
                                    << "normal";
        QTest::newRow("letters EF") << "20240315_142530_EF.mp4" << t << "front"
                                    << "event";
        QTest::newRow("letters PF") << "20240315_142530_PF.mp4" << t << "front"
                                    << "parking";
        QTest::newRow("letters MF") << "20240315_142530_MF.mp4" << t << "front"
                                    << "manual";
        QTest::newRow("REC F") << "REC_2024_03_15_14_25_30_F.MP4" << t << "front"
                               << "normal";
        QTest::newRow("REC R") << "REC_2024_03_15_14_25_30_R.MP4" << t << "rear"
                               << "normal";
        QTest::newRow("FILE F") << "FILE240315-142530F.MP4" << t << "front"
                                << "normal";
        QTest::newRow("FILE R") << "FILE240315-142530R.MOV" << t << "rear"
                                << "normal";
        QTest::newRow("quality FH") << "240315_142530_001_FH.MP4" << t << "front"
                                    << "normal";
        QTest::newRow("quality RH") << "240315_142530_001_RH.MP4" << t << "rear"
                                    << "normal";
        QTest::newRow("word front") << "2024-03-15_14-25-30-front.mp4" << t << "front"
                                    << "normal";
        QTest::newRow("word back") << "2024-03-15_14-25-30-back.mp4" << t << "rear"
                                   << "normal";
        QTest::newRow("word left") << "2024-03-15_14-25-30-left_repeater.mp4" << t << "left"
                                   << "normal";
        QTest::newRow("word right") << "2024-03-15_14-25-30-right_repeater.mp4" << t << "right"
                                    << "normal";
        QTest::newRow("lower case") << "rec_2024_03_15_14_25_30_r.mp4" << t << "rear"
                                    << "normal";
        QTest::newRow("with folder") << "/card/DCIM/Movie/2024_0315_142530_0001R.MP4" << t << "rear"
                                     << "normal";
        // No time in the name: a front normal clip whose start comes from elsewhere.
        QTest::newRow("GRMN") << "GRMN0001.MP4"
                              << ""
                              << "front"
                              << "normal";
        QTest::newRow("MOVI") << "MOVI0001.AVI"
                              << ""
                              << "front"
                              << "normal";
        QTest::newRow("holiday") << "holiday video.mp4"
                                 << ""
                                 << "front"
                                 << "normal";
        // Digits that are no date or time, and names close to a scheme but not of it.
        QTest::newRow("month 13") << "2024_1315_142530_0001F.MP4"
                                  << ""
                                  << "front"
                                  << "normal";
        QTest::newRow("hour 25") << "20240315252530_000123R.MP4"
                                 << ""
                                 << "front"
                                 << "normal";
        QTest::newRow("30 February") << "REC_2024_02_30_14_25_30_R.MP4"
                                     << ""
                                     << "front"
                                     << "normal";
        // Close to a scheme but not of it: the digits still give the start, the letter says
        // nothing.
        QTest::newRow("unknown channel") << "2024_0315_142530_0001X.MP4" << t << "front"
                                         << "normal";
        QTest::newRow("trailing text") << "2024_0315_142530_0001F copy.MP4" << t << "front"
                                       << "normal";
        // Names of no scheme whose digits are a date and time, as GPS forms and panels met
        // them; fourteen digits win over the twelve a shorter group would give.
        QTest::newRow("digits: FILE without letter") << "FILE240315-142530.MP4" << t << "front"
                                                     << "normal";
        QTest::newRow("digits: stamp14 counter") << "20240315142530_000188.TS" << t << "front"
                                                 << "normal";
        QTest::newRow("digits: dashed date, underscored time")
            << "2024-03-15_14_25_30_f.mp4" << t << "front"
            << "normal";
        QTest::newRow("digits: prefixed, suffixed") << "INF20240315-142530-26-F.mp4" << t << "front"
                                                    << "normal";
        QTest::newRow("digits: year first over short year") << "2012_0315_14_25_30.mp4"
                                                            << "2012-03-15T14:25:30"
                                                            << "front"
                                                            << "normal";
        QTest::newRow("no digits: before 1990") << "19800315142530.mp4"
                                                << ""
                                                << "front"
                                                << "normal";
        QTest::newRow("empty") << ""
                               << ""
                               << "front"
                               << "normal";
        QTest::newRow("suffix only") << ".mp4"
                                     << ""
                                     << "front"
                                     << "normal";
        QTest::newRow("very long") << QString(5000, '1') + ".mp4"
                                   << ""
                                   << "front"
                                   << "normal";
        QTest::newRow("non-latin digits") << QString::fromUtf8("٢٠٢٤_0315_142530_0001R.MP4") << ""
                                          << "front"
                                          << "normal";
    }
    void parse()
    {
        QFETCH(QString, name);
        QFETCH(QString, start);
        QFETCH(QString, camera);
        QFETCH(QString, kind);
        const ClipName parsed = parseClipName(name);
        QCOMPARE(parsed.hasStart(), !start.isEmpty());
        QCOMPARE(parsed.scheme.isEmpty(), start.isEmpty());
        if (QString(QTest::currentDataTag()).startsWith("digits") && !start.isEmpty())
            QCOMPARE(parsed.scheme, QString("digits"));
        if (!start.isEmpty()) {
            const QDateTime expected = QDateTime::fromString(start, Qt::ISODate);
            QCOMPARE(QDateTime::fromMSecsSinceEpoch(parsed.start, Qt::UTC).toString(Qt::ISODate),
                     QDateTime(expected.date(), expected.time(), Qt::UTC).toString(Qt::ISODate));
        }
        QCOMPARE(QString::fromLatin1(cameraName(parsed.camera)), camera);
        QCOMPARE(QString::fromLatin1(clipKindName(parsed.kind)), kind);
    }

    // Folders say what the name leaves out, and never overrule it.
    void folders_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("camera");
        QTest::addColumn<QString>("kind");
        QTest::newRow("Event folder") << "/card/Event/2024_0315_142530_0001F.MP4"
                                      << "front"
                                      << "event";
        QTest::newRow("Parking/Rear") << "/card/Parking/Rear/GRMN0001.MP4"
                                      << "rear"
                                      << "parking";
        QTest::newRow("Rear/ plain name") << "/card/DCIM/Rear/MOVI0001.AVI"
                                          << "rear"
                                          << "normal";
        QTest::newRow("name beats folder") << "/card/Rear/2024_0315_142530_0001F.MP4"
                                           << "front"
                                           << "normal";
        QTest::newRow("kind beats folder") << "/card/Parking/EV20240315-142530-000123F.MP4"
                                           << "front"
                                           << "event";
        QTest::newRow("three up ignored") << "/Event/a/b/GRMN0001.MP4"
                                          << "front"
                                          << "normal";
        QTest::newRow("no folder") << "GRMN0001.MP4"
                                   << "front"
                                   << "normal";
    }
    void folders()
    {
        QFETCH(QString, path);
        QFETCH(QString, camera);
        QFETCH(QString, kind);
        const ClipName parsed = parseClipPath(path);
        QCOMPARE(QString::fromLatin1(cameraName(parsed.camera)), camera);
        QCOMPARE(QString::fromLatin1(clipKindName(parsed.kind)), kind);
    }
};

DASHCAM_TEST_MAIN(TestClipName)
#include "tst_clipname.moc"
