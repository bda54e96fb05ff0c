// A Tesla card: the folders and names grouped through --scan (six cameras and an unknown one,
// the same minute in RecentClips and a saved event, saved and Sentry trips with their
// event.json), event.json in its spellings and broken, and the event's words in the trip list.
#include "fixtures/Fixtures.h"
#include "fixtures/TeslaFixtures.h"
#include "fixtures/TestMain.h"
#include "settings/VcLanguage.h"
#include "trips/CardEvent.h"
#include "trips/ClipName.h"
#include "trips/TripListWidget.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>

#include <cmath>

namespace {

// Runs the player itself in --scan mode on folder and returns the object it prints on standard
// output. On a timeout or a nonzero exit code the result is an empty object and err is left
// untouched, so the caller notices a failed run by its missing values: "clips" then reads as 0.
QJsonObject scan(const QString &folder, QByteArray *err)
{
    QProcess process;
    // The arguments go as a list, so a folder with spaces in its path needs no quoting.
    process.start(DASHCAM_BINARY_DIR "/dashcam-player", {"--scan", folder});
    if (!process.waitForFinished(120000) || process.exitCode() != 0)
        return QJsonObject();
    *err = process.readAllStandardError();
    // Output that is not JSON, or whose root is no object, also ends as an empty object here.
    return QJsonDocument::fromJson(process.readAllStandardOutput()).object();
}

// Camera names of one moment in the order of the JSON, so comparing the list checks the order as
// well as the set.
QStringList cameras(const QJsonObject &moment)
{
    QStringList list;
    for (const QJsonValue &c : moment["cameras"].toArray())
        list << c.toObject()["camera"].toString();
    return list;
}

// The folders a moment's files lie in, relative to root, each named once and joined with '|'.
// Seven files in one folder give that folder alone; a moment mixed from two folders would show a
// '|' and fail the comparison with a single folder.
QString folderOf(const QJsonObject &moment, const QString &root)
{
    QStringList folders;
    for (const QJsonValue &c : moment["cameras"].toArray())
        folders << QDir(root).relativeFilePath(QFileInfo(c.toObject()["path"].toString()).path());
    folders.removeDuplicates();
    return folders.join('|');
}

// Reads an event folder whose event.json holds exactly these bytes. The path lies under
// SentryClips, and eventJson() expects the parking kind from that even where no file can be read.
CardEvent eventWith(const QByteArray &json)
{
    const QString folder = fixtures::tempPath("events/SentryClips/2026-11-02_03-10-00");
    QDir().mkpath(folder);
    // Every row uses the same folder, so the file of the row before has to go first, or the
    // "missing" row would read it.
    QFile::remove(folder + "/event.json");
    // A null array means no file at all; an empty but not null one would write an empty file.
    if (!json.isNull())
        fixtures::writeFile(folder + "/event.json", json);
    return readCardEvent(folder);
}

} // namespace

// The slots ending in _data fill a table, and Qt Test runs the slot of the same name once for each
// row.
class TestTeslaCard : public QObject
{
    Q_OBJECT
private slots:
    void scanMode_groupsTheCard()
    {
        const QString card = teslafixtures::card();
        QVERIFY2(!card.isEmpty(), "the Tesla card could not be made");
        QByteArray err;
        const QJsonObject root = scan(card, &err);
        // The card holds a broken event.json, and still the scan must print nothing on standard
        // error.
        QVERIFY2(err.isEmpty(), err.constData());
        // The drive's three moments have 7 + 5 + 6 = 18 files, the first Sentry moment 4 and the
        // broken one 1, which leaves one for the trip in date folders.
        QCOMPARE(root["clips"].toInt(), 24); // the five copied minutes count once
        const QJsonArray trips = root["trips"].toArray();
        QCOMPARE(trips.size(), 4);

        // The drive with its saved event: three minutes in a row, one moment each.
        const QJsonObject drive = trips[0].toObject();
        QCOMPARE(drive["start"].toString(), QString("2026-11-01T20:20:00"));
        QCOMPARE(drive["duration"].toDouble(), 180.0);
        // The first minute comes from RecentClips, so a saved minute within the drive is enough to
        // mark the whole trip as manual.
        QVERIFY(drive["manual"].toBool());
        QVERIFY(!drive["parking"].toBool());
        QVERIFY(drive["distance_km"].toDouble() > 0.1); // from the front clips' telemetry
        const QJsonArray moments = drive["moments"].toArray();
        QCOMPARE(moments.size(), 3);
        const QStringList six{"front", "rear", "left", "right", "left_pillar", "right_pillar"};
        QCOMPARE(cameras(moments[0].toObject()), six + QStringList{"fisheye"});
        // The left pillar is absent in this minute: the list closes up without an entry for it,
        // and the minute still belongs to the same drive.
        QCOMPARE(cameras(moments[1].toObject()),
                 (QStringList{"front", "rear", "left", "right", "right_pillar"}));
        QCOMPARE(cameras(moments[2].toObject()), six);
        QCOMPARE(folderOf(moments[0].toObject(), card), QString("TeslaCam/RecentClips"));
        // The minute found in both folders is kept once, as the saved copy.
        QCOMPARE(folderOf(moments[1].toObject(), card),
                 QString("TeslaCam/SavedClips/2026-11-01_20-22-10"));
        QCOMPARE(moments[1].toObject()["kind"].toString(), QString("manual"));
        const QJsonArray driveEvents = drive["events"].toArray();
        QCOMPARE(driveEvents.size(), 1);
        const QJsonObject saved = driveEvents[0].toObject();
        QCOMPARE(saved["kind"].toString(), QString("saved"));
        QCOMPARE(saved["reason"].toString(), QString("user_interaction_dashcam_icon_tapped"));
        QCOMPARE(saved["timestamp"].toString(), QString("2026-11-01T20:22:05"));
        // Seconds from the start of the trip to the event's own timestamp: 20:20:00 to 20:22:05 is
        // 2 * 60 + 5. The time in the folder's name, 20-22-10, would give 130.
        QCOMPARE(saved["offset"].toDouble(), 125.0);
        QCOMPARE(saved["city"].toString(), QString("Springfield"));
        QCOMPARE(saved["est_lat"].toDouble(), 37.775);
        QCOMPARE(saved["est_lon"].toDouble(), -122.419);
        QCOMPARE(saved["camera"].toString(), QString("0"));
        QVERIFY(saved["thumbnail"].toString().endsWith("2026-11-01_20-22-10/thumb.png"));

        // Sentry: a parked trip with numbers in its event.json; a broken one still lists.
        const QJsonObject sentry = trips[1].toObject();
        QVERIFY(sentry["parking"].toBool());
        QCOMPARE(cameras(sentry["moments"].toArray()[0].toObject()),
                 (QStringList{"front", "rear", "left", "right"}));
        const QJsonObject watch = sentry["events"].toArray()[0].toObject();
        QCOMPARE(watch["kind"].toString(), QString("sentry"));
        QCOMPARE(watch["est_lat"].toDouble(), 37.5);
        // toString() gives an empty string for a JSON number, so the camera has to be written as a
        // string even when event.json had a number.
        QCOMPARE(watch["camera"].toString(), QString("5"));
        // isNull() is false for a key that is not there, so the scan must write the key with null,
        // not leave it out.
        QVERIFY(watch["city"].isNull());
        QVERIFY(watch["thumbnail"].isNull());
        const QJsonObject broken = trips[2].toObject();
        QCOMPARE(broken["clips"].toInt(), 1);
        QVERIFY(broken["parking"].toBool());
        QCOMPARE(broken["events"].toArray()[0].toObject()["described"].toBool(), false);

        // RecentClips in date folders.
        const QJsonObject dated = trips[3].toObject();
        QCOMPARE(dated["start"].toString(), QString("2026-11-02T05:00:00"));
        // A trip without events has no "events" key at all, not an empty array.
        QVERIFY(!dated.contains("events"));
    }

    void clipNames_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("camera");
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("start");
        const QString day = "2026-11-01_20-20-00-";
        QTest::newRow("recent flat") << "TeslaCam/RecentClips/" + day + "front.mp4"
                                     << "front"
                                     << "normal"
                                     << "2026-11-01T20:20:00";
        QTest::newRow("recent dated") << "TeslaCam/RecentClips/2026-11-01/" + day + "back.mp4"
                                      << "rear"
                                      << "normal"
                                      << "2026-11-01T20:20:00";
        // The folder says 20-30-00 and the file 20-20-00: the start must come from the file's
        // name, while the kind comes from the folder.
        QTest::newRow("saved") << "TeslaCam/SavedClips/2026-11-01_20-30-00/" + day +
                                      "left_repeater.mp4"
                               << "left"
                               << "manual"
                               << "2026-11-01T20:20:00";
        QTest::newRow("sentry") << "TeslaCam/SentryClips/2026-11-01_20-30-00/" + day +
                                       "right_pillar.mp4"
                                << "right_pillar"
                                << "parking"
                                << "2026-11-01T20:20:00";
        // A bare file name, with no folder to tell the kind, counts as normal.
        QTest::newRow("left pillar") << day + "left_pillar.mp4"
                                     << "left_pillar"
                                     << "normal"
                                     << "2026-11-01T20:20:00";
        QTest::newRow("right repeater") << day + "right_repeater.mp4"
                                        << "right"
                                        << "normal"
                                        << "2026-11-01T20:20:00";
        // The name is written with a capital in the path and expected in lower case.
        QTest::newRow("unknown camera kept") << day + "Fisheye.mp4"
                                             << "fisheye"
                                             << "normal"
                                             << "2026-11-01T20:20:00";
        // There is no month 13, so the clip has no start, yet its camera is still read.
        QTest::newRow("no date") << "2026-13-01_20-20-00-front.mp4"
                                 << "front"
                                 << "normal"
                                 << "";
    }
    void clipNames()
    {
        QFETCH(QString, path);
        QFETCH(QString, camera);
        QFETCH(QString, kind);
        QFETCH(QString, start);
        const ClipName name = parseClipPath(path);
        QCOMPARE(cameraLabel(name), camera);
        QCOMPARE(QString(clipKindName(name.kind)), kind);
        // The start is written out as UTC, so Qt adds a "Z" that the table leaves out. A row
        // without a start expects an empty string, not a lone "Z".
        QCOMPARE(name.hasStart()
                     ? QDateTime::fromMSecsSinceEpoch(name.start, Qt::UTC).toString(Qt::ISODate)
                     : QString(),
                 start.isEmpty() ? QString() : start + "Z");
    }

    // Values as strings, numbers or empty; missing, broken and hostile files.
    void eventJson_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<bool>("described");
        QTest::addColumn<QString>("reason");
        QTest::addColumn<double>("lat"); // NaN: no place
        QTest::addColumn<QString>("camera");
        QTest::newRow("strings") << QByteArray("{\"reason\":\"user_interaction_honk\","
                                               "\"est_lat\":\"52.5\",\"est_lon\":\"13.4\","
                                               "\"camera\":\"3\"}")
                                 << true << "user_interaction_honk" << 52.5 << "3";
        QTest::newRow("numbers") << QByteArray("{\"est_lat\":-33.9,\"est_lon\":151.2,\"camera\":7}")
                                 << true << "" << -33.9 << "7";
        // Empty values still make a described event, since the file itself was read as an object.
        QTest::newRow("empty") << QByteArray("{\"est_lat\":\"\",\"est_lon\":\"\",\"camera\":\"\","
                                             "\"reason\":\"\",\"timestamp\":\"\"}")
                               << true << "" << qQNaN() << "";
        // Latitude and longitude both 0 count as no place.
        QTest::newRow("zero place")
            << QByteArray("{\"est_lat\":0,\"est_lon\":0}") << true << "" << qQNaN() << "";
        // A latitude ends at 90 degrees, so 95 drops the place although the longitude is fine.
        QTest::newRow("out of range")
            << QByteArray("{\"est_lat\":\"95\",\"est_lon\":\"10\"}") << true << "" << qQNaN() << "";
        QTest::newRow("not a number") << QByteArray("{\"est_lat\":\"north\",\"est_lon\":true}")
                                      << true << "" << qQNaN() << "";
        // An array or an object where text belongs reads as empty, and the rest of the event
        // stands.
        QTest::newRow("other types") << QByteArray("{\"reason\":[\"a\"],\"camera\":{\"x\":1}}")
                                     << true << "" << qQNaN() << "";
        QTest::newRow("missing") << QByteArray() << false << "" << qQNaN() << "";
        QTest::newRow("broken") << QByteArray("{\"reason\":\"sentry") << false << "" << qQNaN()
                                << "";
        // This is valid JSON, but its root is no object, so nothing is described.
        QTest::newRow("array") << QByteArray("[1,2]") << false << "" << qQNaN() << "";
        // The JSON is well formed, so only its length, over 100000 bytes, can be the reason it is
        // not read.
        QTest::newRow("oversized") << QByteArray("{\"reason\":\"") + QByteArray(100000, 'x') + "\"}"
                                   << false << "" << qQNaN() << "";
    }
    void eventJson()
    {
        QFETCH(QByteArray, json);
        QFETCH(bool, described);
        QFETCH(QString, reason);
        QFETCH(double, lat);
        QFETCH(QString, camera);
        const CardEvent e = eventWith(json);
        QCOMPARE(e.described, described);
        QCOMPARE(e.kind, ClipKind::Parking);
        QCOMPARE(e.reason, reason);
        QCOMPARE(e.camera, camera);
        // NaN never equals itself, so the table's "no place" is tested with isnan() and not by
        // comparing latitudes.
        QCOMPARE(e.hasPlace(), !std::isnan(lat));
        if (e.hasPlace())
            QCOMPARE(e.latitude, lat);
        // eventWith() puts no picture into the folder, so there is no thumbnail to name.
        QVERIFY(e.thumbnail.isEmpty());
    }

    // The reason in words in each language; one not known as written.
    void eventWords_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("reason");
        QTest::addColumn<QString>("text");
        QTest::newRow("english icon") << "english"
                                      << "user_interaction_dashcam_icon_tapped"
                                      << "SAVED: saved from the dashcam icon (Springfield)";
        // The number at the end of the reason does not show up in the words. "SAVED" stands here
        // too, because the label follows the event's kind, which the test leaves at its default,
        // not the reason.
        QTest::newRow("english accel") << "english"
                                       << "sentry_aware_accel_0.52"
                                       << "SAVED: movement felt by Sentry (Springfield)";
        QTest::newRow("german honk") << "german"
                                     << "user_interaction_honk"
                                     << "GESPEICHERT: Hupe (Springfield)";
        // Only the reason stays as written; the label before it is still translated.
        QTest::newRow("unknown") << "german"
                                 << "user_interaction_new_thing"
                                 << "GESPEICHERT: user_interaction_new_thing (Springfield)";
    }
    void eventWords()
    {
        QFETCH(QString, language);
        QFETCH(QString, reason);
        QFETCH(QString, text);
        // The words come from the language files in the source tree, so a changed translation
        // there has to be changed in the table too.
        VcLanguage::setRoot(DASHCAM_SOURCE_DIR "/language");
        VcLanguage::load(language);
        CardEvent e;
        e.reason = reason;
        e.city = "Springfield";
        QCOMPARE(TripListWidget::eventText(e), text);
        QVERIFY(!cardEventReasonKey("sentry_aware_object_detection").isEmpty());
    }
    // The language is set through static calls and outlives each test, so the German of the last
    // row would otherwise stay the one last asked for.
    void cleanupTestCase() { VcLanguage::load("none-such-language"); }
};

DASHCAM_TEST_MAIN(TestTeslaCard)
#include "tst_teslacard.moc"
