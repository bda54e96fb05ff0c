// The language-file reader with well-formed and hostile files, the look-up, the path-text
// helpers, and the eight language files that ship with the program.
#include "fixtures/TestMain.h"
#include "settings/PathText.h"
#include "settings/PluralRules.h"
#include "settings/VcLanguage.h"

#include <QDir>
#include <QFile>
#include <QSet>
#include <QTemporaryDir>

namespace {

// Every key the program looks up.
const QStringList kKeys{
    "open_file", "play", "pause", "stop", "screenshot", "fullscreen", "exit", "settings",
    "current_latitude", "current_longitude", "current_speed", "max_speed", "average_speed",
    "total_distance", "open_in_explore", "remove", "remove_invalid_files", "clear_playlist",
    "language", "english", "chinese", "french", "german", "italian", "polish", "portuguese",
    "spanish", "maps", "baidu_map", "google_map", "speed_unit", "KM/H", "MPH", "gps_correction",
    "correction", "no_correction", "error_file_missing", "error_no_recordings", "close_dialog",
    "open_folder", "screenshot_saved", "error_not_a_file", "error_file_unreadable",
    "error_cannot_open", "error_no_picture", "error_read_failed", "error_screenshot_failed",
    "error_playlist_link",
    // chart, date and time, track export
    "speed_chart", "from_file_name", "from_file_time", "camera_clock", "time_display",
    "time_local_zone", "time_utc", "time_camera_local", "export_track", "export_no_track",
    "export_failed", "clips_left_out",
    // trips and the other camera
    "trips", "trip_event", "trip_parking", "trip_manual", "trip_saved", "trip_sentry",
    "event_reason_sentry_object", "event_reason_sentry_accel", "event_reason_honk",
    "event_reason_icon", "event_reason_panel", "event_reason_button", "camera_left_pillar",
    "camera_right_pillar", "camera_other", "layout_car_grid", "mirror_side_cameras",
    "telemetry_pedal", "telemetry_brake", "telemetry_steering", "autopilot",
    "autopilot_self_driving", "autopilot_autosteer", "autopilot_tacc", "trip_max", "trip_average",
    "camera_front", "camera_rear", "camera_interior", "camera_left", "camera_right",
    "camera_layout", "layout_front_only", "layout_pip", "layout_side_by_side", "regions_title",
    "regions_hint", "find_faces", "find_plates", "region_remove", "region_import", "region_export",
    "blur_preview", "region_starts_here", "region_ends_here", "region_follow_on",
    "region_follow_back", "blur_gaussian", "blur_pixelate", "blur_strength", "map_tiles",
    "map_tiles_online", "map_no_tiles", "map_tiles_file", "map_estimated_place",
    // zoom and the colour panel
    "note_zoom", "colour_title", "colour_brightness", "colour_contrast", "colour_gamma",
    "colour_reset",
    // the clip export from the window
    "export_title", "export_file", "export_browse", "export_mode", "export_mode_copy",
    "export_mode_exact", "export_mode_reencode", "export_cameras", "export_layout_front",
    "export_layout_pip", "export_layout_side", "export_layout_grid", "export_overlays",
    "export_overlay_time", "export_overlay_speed", "export_overlay_position",
    "export_overlay_gforce", "export_overlay_map", "export_overlay_watermark",
    "export_overlay_telemetry", "export_size",
    "export_size_source", "export_quality", "export_quality_fast", "export_quality_balanced",
    "export_quality_best", "export_codec", "export_gps", "export_gps_gpmd", "export_gps_nmea",
    "export_gps_none", "export_gpx", "export_blur", "export_blur_why", "export_reencode_only",
    "export_estimate", "export_estimate_tip", "export_start", "export_cancel", "export_replace",
    "export_running", "export_left", "export_done", "clip_export_failed", "export_cancelled",
    "export_in", "export_out", "export_cleared", "export_clear", "export_busy", "export_mark_in",
    "export_mark_out", "export_around", "export_range", "export_trip", "export_moment",
    "export_folder", "export_around_setting", "export_reencode_instead", "export_quit",
    "export_crop", "export_crop_none", "export_crop_draw", "export_crop_hint",
    "export_all_cameras"};

// Keys of a count with its word: one key per form the language uses, and "_other" always.
const QStringList kCountedKeys{"trip_clips"};

// The order counts: shippedFiles_data pairs each entry with the name at the same index in
// ownNames. Each entry is both a file name without ".lg" and a key of kKeys, which lets
// shippedFiles look up a language's own name in its own file.
const QStringList kLanguages{"english", "chinese", "french",     "german",
                             "italian", "polish",  "portuguese", "spanish"};

// Prints the table in key order, since QMap iterates sorted, so expected strings follow that order
// and not the file's. A table with b=2 and a=1 gives "[a]=[1] [b]=[2]", and an empty one gives "".
QString describe(const QMap<QString, QString> &table)
{
    QStringList entries;
    for (auto it = table.cbegin(); it != table.cend(); ++it)
        entries << QString("[%1]=[%2]").arg(it.key(), it.value());
    return entries.join(' ');
}

// True once the whole of contents was accepted. Truncate matters because parse() rewrites the same
// case.lg for each row, and a shorter text must not keep the tail of a longer one. The file is
// closed on return, so a reader opened afterwards sees all of it.
bool writeFile(const QString &path, const QByteArray &contents)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    return file.write(contents) == contents.size();
}

} // namespace

// VcLanguage is static state shared by all these tests, and so is the temporary folder. A test
// that needs a certain language has to load it itself, since init() resets the root folder but not
// the loaded table.
class TestLanguage : public QObject
{
    Q_OBJECT
    QTemporaryDir dir;

private slots:
    // Qt Test runs this before each test function and each data row. It undoes the roots that
    // translateCount, shippedFiles and load_nameWithSuffixAndRootWithSlash leave behind; without
    // it, later tests would look for their files in the wrong folder.
    void init() { VcLanguage::setRoot(dir.path()); }
    // Loading a name that has no file leaves an empty table, so no text from the last test stays
    // loaded.
    void cleanupTestCase() { VcLanguage::load("none-such-language"); }

    // Each row holds the raw bytes of a language file and the table they must give, in the form
    // describe() prints.
    void parse_data()
    {
        QTest::addColumn<QByteArray>("contents");
        QTest::addColumn<QString>("expected");
        QTest::newRow("spaces around =")
            << QByteArray("open_file = Open\n") << "[open_file]=[Open]";
        // A line with nothing in it ends the reading, so b is not seen. The next row differs by
        // three spaces, which make the line one to skip instead.
        QTest::newRow("empty second line ends reading") << QByteArray("a=1\n\nb=2\n") << "[a]=[1]";
        QTest::newRow("spaces-only line is skipped")
            << QByteArray("a=1\n   \nb=2\n") << "[a]=[1] [b]=[2]";
        // The line is dropped whole rather than split at the first or last "=", and reading goes
        // on with the next one.
        QTest::newRow("two equals signs") << QByteArray("a=1=2\nb=2\n") << "[b]=[2]";
        QTest::newRow("no equals sign") << QByteArray("# comment\nplain\nb=2\n") << "[b]=[2]";
        QTest::newRow("nothing after =") << QByteArray("a=\n") << "[a]=[]";
        QTest::newRow("nothing before =") << QByteArray("=x\n") << "[]=[x]";
        // Trailing spaces and semicolons go first and the quotes after them. In the other order
        // the closing quote would not yet be at the end and would stay in the value.
        QTest::newRow("quoted word then space and ;")
            << QByteArray("a=\"word\" ;\n") << "[a]=[word]";
        // The spaces outside the quotes are trimmed before the quotes are taken off, so those
        // inside survive.
        QTest::newRow("quotes keep spaces") << QByteArray("a = \" word \";\n") << "[a]=[ word ]";
        QTest::newRow("only spaces and ;") << QByteArray("a= ; ;;  \n") << "[a]=[]";
        // The one character is opening and closing quote at once. It must be removed once, without
        // reaching past the end of the value.
        QTest::newRow("single quote") << QByteArray("a=\"\n") << "[a]=[]";
        QTest::newRow("lone opening quote") << QByteArray("a=\"word\n") << "[a]=[word]";
        // Quotes are taken off at the ends of a value, not from its middle.
        QTest::newRow("inner quotes stay")
            << QByteArray("a=say \"so\" now\n") << "[a]=[say \"so\" now]";
        QTest::newRow("quoted key") << QByteArray("\"a\" = b\n") << "[a]=[b]";
        // The file holds a backslash and the letter n, two characters, and both must come through
        // as they are.
        QTest::newRow("no escapes") << QByteArray("a=one\\ntwo\n") << "[a]=[one\\ntwo]";
        // Trimming a key takes off spaces but not tabs.
        QTest::newRow("tab stays in key") << QByteArray("\ta=1\n") << "[\ta]=[1]";
        QTest::newRow("later duplicate wins") << QByteArray("a=1\na=2\n") << "[a]=[2]";
        // The literal is in two pieces because a hex escape takes in all hex digits that follow:
        // written together, the "a" would become part of \xBF. The mark must not end up in the
        // first key, or looking up "a" would fail.
        QTest::newRow("byte-order mark") << QByteArray("\xEF\xBB\xBF"
                                                       "a=1\n")
                                         << "[a]=[1]";
        // The carriage return belongs to the line end: it stays out of the values, and a line of
        // CR LF alone counts as empty and ends the reading before c.
        QTest::newRow("CR LF") << QByteArray("a=1\r\nb=2\r\n\r\nc=3\r\n") << "[a]=[1] [b]=[2]";
        QTest::newRow("BOM and CR LF") << QByteArray("\xEF\xBB\xBF"
                                                     "a=1\r\n")
                                       << "[a]=[1]";
        QTest::newRow("no final line end") << QByteArray("a=1\nb=2") << "[a]=[1] [b]=[2]";
        QTest::newRow("empty file") << QByteArray() << "";
        // Reading ends at once with an empty table, yet parse() still returns true, because the
        // file could be opened.
        QTest::newRow("empty first line") << QByteArray("\na=1\n") << "";
        QTest::newRow("utf-8 text") << QByteArray("a=打开文件\n") << "[a]=[打开文件]";
        // Bad bytes are replaced and do not stop the reading: \xff and \xfe give one U+FFFD each,
        // the cut-off \xc3 gives one, and the cut-off \xe6\x89 gives two. That last key is printed
        // at the end, since U+FFFD sorts after the letters.
        QTest::newRow("invalid utf-8")
            << QByteArray("a=\xff\xfe\nb=\xc3\n\xe6\x89=x\nc=3\n")
            << QString("[a]=[\uFFFD\uFFFD] [b]=[\uFFFD] [c]=[3] [\uFFFD\uFFFD]=[x]");
        // The length 10 is passed because a plain literal would end at the NUL. For the same
        // reason the expected text is put together with QChar(0).
        QTest::newRow("NUL bytes")
            << QByteArray("a=x\0y\nb=2\n", 10) << QString("[a]=[x") + QChar(0) + "y] [b]=[2]";
        // A value of 307200 bytes is over the reader's line limit. The line is dropped as a whole,
        // with no cut-off entry for k, and reading picks up again at the start of the next line.
        QTest::newRow("huge line is skipped")
            << QByteArray("a=1\nk=" + QByteArray(300 * 1024, 'v') + "\nb=2\n") << "[a]=[1] [b]=[2]";
        // The same limit where no line end follows: the skipping has to stop at the end of the
        // file and keep what was read before.
        QTest::newRow("huge last line without line end")
            << QByteArray("a=1\nk=" + QByteArray(300 * 1024, 'v')) << "[a]=[1]";
    }
    // The file is written as case.lg and asked for as "case", so parse() adds the suffix itself.
    void parse()
    {
        QFETCH(QByteArray, contents);
        QFETCH(QString, expected);
        QVERIFY(writeFile(dir.path() + "/case.lg", contents));
        // An entry from before the call: parse() must replace the table, not add to it, or "stale"
        // would show up in the comparison.
        QMap<QString, QString> table{{"stale", "entry"}};
        QVERIFY(VcLanguage::parse("case", table));
        QCOMPARE(describe(table), expected);
    }

    // The file has more than 560000 short lines and fewer than 200000 entries may come out of it.
    // So parse() stops part of the way through, keeps what it has and still returns true.
    void parse_hugeFile_isBounded()
    {
        QByteArray contents;
        for (int i = 0; contents.size() < 8 * 1024 * 1024; ++i)
            contents += "key" + QByteArray::number(i) + "=text\n";
        QVERIFY(writeFile(dir.path() + "/huge.lg", contents));
        QMap<QString, QString> table;
        QVERIFY(VcLanguage::parse("huge", table));
        QVERIFY(table.contains("key0"));
        QVERIFY(table.size() < 200 * 1000);
    }

    // On failure the caller is left with an empty table, not with the previous language's texts.
    void parse_missingOrNotAFile_emptiesTable()
    {
        QMap<QString, QString> table{{"stale", "entry"}};
        QVERIFY(!VcLanguage::parse("missing", table));
        QVERIFY(table.isEmpty());
        // A folder that bears the name of a language file exists but cannot be read as one, so it
        // must fail like a missing file.
        QVERIFY(QDir(dir.path()).mkpath("folder.lg"));
        table.insert("stale", "entry");
        QVERIFY(!VcLanguage::parse("folder", table));
        QVERIFY(table.isEmpty());
    }

    void load_missingFile_showsKeys()
    {
        QVERIFY(writeFile(dir.path() + "/en.lg", "stop=Halt\n"));
        VcLanguage::load("en");
        QCOMPARE(VcLanguage::translate("stop"), QString("Halt"));
        // The debug output of the category is switched on for this one load, so that its message
        // gets through whatever the default is. The rules are reset right after it.
        QLoggingCategory::setFilterRules("dashcam.debug=true");
        // ignoreMessage also fails the test if the message does not come, so this checks that the
        // failed load logs "0".
        QTest::ignoreMessage(QtDebugMsg, "0");
        VcLanguage::load("missing");
        QLoggingCategory::setFilterRules(QString());
        QCOMPARE(VcLanguage::translate("stop"), QString("stop"));
    }

    void load_nameWithSuffixAndRootWithSlash()
    {
        QVERIFY(writeFile(dir.path() + "/german.lg", "stop=Stopp\n"));
        VcLanguage::load("german.lg");
        QCOMPARE(VcLanguage::translate("stop"), QString("Stopp"));
        // Empties the table, so that the next comparison cannot pass on the text loaded just
        // before.
        VcLanguage::load("nothing");
        VcLanguage::setRoot(dir.path() + '/');
        VcLanguage::load("german");
        QCOMPARE(VcLanguage::translate("stop"), QString("Stopp"));
        // Only "/" counts as a separator: a root ending in a backslash gets "/" added.
        QVERIFY(QDir(dir.path()).mkpath("back\\"));
        QVERIFY(writeFile(dir.path() + "/back\\/german.lg", "stop=Zurück\n"));
        // If the backslash were taken as a separator, the file looked for would be
        // "back\german.lg" in the outer folder. That does not exist, and translate() would give
        // back "stop".
        VcLanguage::setRoot(dir.path() + "/back\\");
        VcLanguage::load("german");
        QCOMPARE(VcLanguage::translate("stop"), QString("Zurück"));
    }

    // A key that is not in the table comes back unchanged, while one that is there with no text
    // gives the empty text. Look-up is exact: neither case nor a leading space is forgiven.
    void translate_rules()
    {
        QVERIFY(writeFile(dir.path() + "/t.lg", "stop=Stop\nempty=\n"));
        VcLanguage::load("t");
        QCOMPARE(VcLanguage::translate("stop"), QString("Stop"));
        QCOMPARE(VcLanguage::translate("STOP"), QString("STOP"));
        // This is the unknown key "Stop" handed back, not the text of "stop"; the two happen to be
        // spelled alike.
        QCOMPARE(VcLanguage::translate("Stop"), QString("Stop"));
        QCOMPARE(VcLanguage::translate("empty"), QString(""));
        QCOMPARE(VcLanguage::translate(" stop"), QString(" stop"));
        // A new load discards what the previous language had.
        QVERIFY(writeFile(dir.path() + "/u.lg", "play=Play\n"));
        VcLanguage::load("u");
        QCOMPARE(VcLanguage::translate("stop"), QString("stop"));
    }

    // Each row lists counts with the form expected for them. The same string serves as input and
    // as expected result.
    void pluralForm_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("counts"); // "count:form ..."
        // 21 and 101 end in 1 but are not singular, which a rule going by the last digit would get
        // wrong.
        QTest::newRow("english") << "english"
                                 << "0:other 1:one 2:other 11:other 21:other 101:other";
        QTest::newRow("german") << "german"
                                << "0:other 1:one 2:other";
        QTest::newRow("italian") << "italian"
                                 << "1:one 3:other";
        QTest::newRow("spanish") << "spanish"
                                 << "1:one 3:other";
        QTest::newRow("french: 0 is singular") << "french"
                                               << "0:one 1:one 2:other 100:other";
        QTest::newRow("portuguese: 0 is singular") << "portuguese"
                                                   << "0:one 1:one 2:other";
        // One is for 1 alone. Few is for a last digit of 2 to 4, unless the last two digits are 12
        // to 14; the rest is many. So 22 and 1002 are few, 12 and 112 are many, and 101 is many
        // although it ends in 1.
        QTest::newRow("polish") << "polish"
                                << "0:many 1:one 2:few 4:few 5:many 11:many 12:many 14:many "
                                   "21:many 22:few 24:few 25:many 101:many 102:few 112:many "
                                   "1000:many 1002:few";
        QTest::newRow("chinese: no forms") << "chinese"
                                           << "0:other 1:other 2:other 5:other";
        QTest::newRow("unknown language: English rule") << "klingon"
                                                        << "1:one 2:other";
        // -1 must not count as one. The second number is one above the smallest qint64, so its
        // sign can still be turned without overflow.
        QTest::newRow("below zero") << "english"
                                    << "-1:other -9223372036854775807:other";
    }
    // Takes the numbers out of the row, asks for each form and builds the string again, so a
    // failure shows all the counts side by side. The leading "::" reaches the function under test,
    // which this method's name would otherwise hide.
    void pluralForm()
    {
        QFETCH(QString, language);
        QFETCH(QString, counts);
        QStringList got;
        for (const QString &pair : counts.split(' ')) {
            const qint64 n = pair.section(':', 0, 0).toLongLong();
            got << QString("%1:%2").arg(n).arg(pluralFormName(::pluralForm(language, n)));
        }
        QCOMPARE(got.join(' '), counts);
    }

    // Rows with an empty file check the texts that ship; the others bring their own file to reach
    // the fallbacks.
    void translateCount_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QByteArray>("file"); // empty: the shipped file
        QTest::addColumn<QString>("counts");  // "count:text|..."
        QTest::newRow("english") << "english" << QByteArray() << "1:1 clip|6:6 clips";
        QTest::newRow("german") << "german" << QByteArray() << "1:1 Clip|2:2 Clips";
        QTest::newRow("italian") << "italian" << QByteArray() << "1:1 clip|2:2 clip";
        QTest::newRow("portuguese") << "portuguese" << QByteArray() << "1:1 clipe|5:5 clipes";
        QTest::newRow("polish") << "polish" << QByteArray()
                                << "1:1 klip|3:3 klipy|5:5 klipów|12:12 klipów|22:22 klipy";
        QTest::newRow("chinese") << "chinese" << QByteArray() << "1:1 个片段|6:6 个片段";
        // 3 takes the "few" form in Polish. The file has no trip_clips_few, so the text of
        // trip_clips_other is used.
        QTest::newRow("missing form falls back to other")
            << "polish" << QByteArray("trip_clips_one = %1 klip\ntrip_clips_other = %1 x\n")
            << "1:1 klip|3:3 x";
        // Two fallbacks in a row: 1 asks for trip_clips_one and gets trip_clips_other, and as that
        // has no place for the number, the number and a space go in front.
        QTest::newRow("no %1: count before the text")
            << "english" << QByteArray("trip_clips_other = clips\n") << "1:1 clips";
        QTest::newRow("word before the count")
            << "english" << QByteArray("trip_clips_one = clip %1 of %1\n") << "1:clip 1 of 1";
        // The plain key "other" must not be mistaken for trip_clips_other. With no form at all,
        // the count and the bare key are shown.
        QTest::newRow("no text: count and key")
            << "english" << QByteArray("other = x\n") << "2:2 trip_clips";
    }
    void translateCount()
    {
        QFETCH(QString, language);
        QFETCH(QByteArray, file);
        QFETCH(QString, counts);
        if (file.isEmpty()) {
            VcLanguage::setRoot(DASHCAM_SOURCE_DIR "/language");
        } else {
            // The rule follows the file's name: a copy under a language's name.
            QVERIFY(QDir(dir.path()).mkpath("own"));
            QVERIFY(writeFile(dir.path() + "/own/" + language + ".lg", file));
            VcLanguage::setRoot(dir.path() + "/own");
        }
        // The root has to be set before this, since load() looks for the file there.
        VcLanguage::load(language);
        QCOMPARE(VcLanguage::language(), language);
        QStringList got;
        // The pairs are split at "|" because the texts themselves contain spaces.
        for (const QString &pair : counts.split('|')) {
            const qint64 n = pair.section(':', 0, 0).toLongLong();
            // The text goes in last, so a "%1" that translateCount had failed to fill would remain
            // visible in the result.
            got << QString("%1:%2").arg(n).arg(VcLanguage::translateCount("trip_clips", n));
        }
        QCOMPARE(got.join('|'), counts);
    }

    // The name is cut at its last dot, dot included. A name without a dot comes back whole, and
    // one that begins with its sole dot becomes empty.
    void removeSuffix_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("expected");
        QTest::newRow("empty") << ""
                               << "";
        QTest::newRow("one suffix") << "FILE0001.MP4"
                                    << "FILE0001";
        QTest::newRow("last dot") << "a.b.mov"
                                  << "a.b";
        QTest::newRow("no dot") << "name"
                                << "name";
        QTest::newRow("leading dot only") << ".hidden"
                                          << "";
        QTest::newRow("trailing dot") << "name."
                                      << "name";
    }
    void removeSuffix()
    {
        QFETCH(QString, name);
        QFETCH(QString, expected);
        QCOMPARE(::removeSuffix(name), expected);
    }

    // The path is cut at its last "/" or "\", whichever comes later, on any platform.
    void folderOf_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("expected");
        QTest::newRow("file") << "/media/card/DCIM/a.mp4"
                              << "/media/card/DCIM";
        QTest::newRow("trailing separator") << "/media/card/"
                                            << "/media/card";
        // The result is empty, not "/": the separator goes along with the name.
        QTest::newRow("only leading separator") << "/a.mp4"
                                                << "";
        // Without a separator the path itself comes back, so a result equal to the input means
        // that no folder was named.
        QTest::newRow("no separator") << "a.mp4"
                                      << "a.mp4";
        QTest::newRow("backslashes") << "D:\\DCIM\\a.mp4"
                                     << "D:\\DCIM";
        QTest::newRow("mixed, last wins") << "C:/x\\y/z.avi"
                                          << "C:/x\\y";
        QTest::newRow("empty") << ""
                               << "";
    }
    void folderOf()
    {
        QFETCH(QString, path);
        QFETCH(QString, expected);
        QCOMPARE(::folderOf(path), expected);
    }

    void shippedFiles_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("ownName");
        // Same order as kLanguages; a language added there needs its name at the same place here.
        const QStringList ownNames{"English",  "中文",   "Français",  "Deutsch",
                                   "Italiano", "Polski", "Português", "Español"};
        for (int i = 0; i < kLanguages.size(); ++i)
            QTest::newRow(qPrintable(kLanguages.at(i))) << kLanguages.at(i) << ownNames.at(i);
    }
    // Checks a shipped file against the key lists in both directions: no key without a text, and
    // no entry that the lists do not know.
    void shippedFiles()
    {
        QFETCH(QString, language);
        QFETCH(QString, ownName);
        VcLanguage::setRoot(DASHCAM_SOURCE_DIR "/language");
        QMap<QString, QString> table;
        QVERIFY(VcLanguage::parse(language, table));
        QStringList missing;
        for (const QString &key : kKeys) {
            // An absent key and a text of spaces alone both count as missing.
            if (table.value(key).trimmed().isEmpty())
                missing << key;
        }
        int counted = 0;
        for (const QString &key : kCountedKeys) {
            // "other" is put in by hand, as the fallback that each file must have. The counts
            // alone would not bring it in for Polish, whose rows in pluralForm_data give one, few
            // and many.
            QSet<QString> forms{"other"};
            // The forms are collected from the rule itself, so a changed rule changes the keys
            // asked of the file: one and other for English, other alone for Chinese.
            for (qint64 n = 0; n <= 1000; ++n)
                forms.insert(pluralFormName(::pluralForm(language, n)));
            for (const QString &form : qAsConst(forms)) {
                // A counted text without "%1" would put the number in front of the words whatever
                // the language, so it is treated as missing.
                if (!table.value(key + '_' + form).contains("%1"))
                    missing << key + '_' + form;
            }
            counted += forms.size();
        }
        QVERIFY2(missing.isEmpty(), qPrintable("missing: " + missing.join(", ")));
        // With nothing missing, equal sizes mean the file has no further keys. A key added to the
        // language files therefore has to be added to kKeys too, and just once, or this fails.
        QCOMPARE(table.size(), kKeys.size() + counted);
        QCOMPARE(table.value(language), ownName);
        if (language == "chinese")
            QCOMPARE(table.value("open_file"), QString("打开文件"));
        // The same files are copied beside the program.
        QVERIFY(QFile::exists(QString(DASHCAM_BINARY_DIR "/language/%1.lg").arg(language)));
    }
};

// The class with Q_OBJECT is defined in this .cpp, so the moc output has to be included here,
// after the class, for its meta-object to be built.
DASHCAM_TEST_MAIN(TestLanguage)
#include "tst_language.moc"
