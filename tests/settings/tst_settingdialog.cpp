// The settings dialog: every change is stored before it is reported, opening reports nothing,
// stored values outside the known ones are shown without being corrected, and the texts
// follow a language change.
#include "config/ExportSettings.h"
#include "config/VcConfigure.h"
#include "config/VcFileUtils.h"
#include "fixtures/TestMain.h"
#include "settings/VcLanguage.h"
#include "settings/VcSettingDelegate.h"
#include "settings/VcSettingDialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>

namespace {

// Records each report together with what a fresh store holds at that moment, and loads the
// language as the main window does.
class RecordingDelegate : public VcSettingDelegate
{
public:
    // One text per report in order of arrival, such as "map 1 stored 1". If the two numbers
    // differ, the dialog reported before it stored.
    QStringList reports;

    void onMapChanged(int map) override { record(QString("map %1").arg(map), "Map"); }
    // The store is read before the language is loaded. Loading within the report matters: the
    // dialog takes its texts from the loaded language, and languageChange_reportsAndRetranslates
    // expects them to be German as soon as the change returns.
    void onLanguageChanged(const QString &language) override
    {
        VcConfigure store;
        reports << QString("language %1 stored %2").arg(language, store.getString("Language", "?"));
        VcLanguage::load(language);
    }
    void onSpeedUnitChanged(int unit) override { record(QString("speed %1").arg(unit), "Speed"); }
    void onGPSCorrectionChanged(int correction) override
    {
        record(QString("gps %1").arg(correction), "GPSCorrection");
    }
    void onMirrorSideCamerasChanged(bool mirrored) override
    {
        record(QString("mirror %1").arg(int(mirrored)), "MirrorSideCameras");
    }

private:
    // key must be the one the dialog writes for this setting. The store is opened anew for each
    // report, so the value comes from what was saved and not from an object the dialog holds.
    void record(const QString &what, const char *key)
    {
        VcConfigure store;
        // -99 is not a value of any setting here, so "stored -99" in a failure means that nothing
        // had been written yet.
        reports << QString("%1 stored %2").arg(what).arg(store.getInt(key, -99));
    }
};

// A file that is not there is fine: the result of remove() is not looked at, and the store is
// empty either way.
void clearStore()
{
    QFile::remove(VcFileUtils::configureFolder() + "/configure.ini");
}

// The type of the variant picks the setter: a whole number goes in with setInt and anything else
// as text. That is how the "not numbers" row gets "x" stored under a key that the dialog reads as
// a number.
void store(const QString &key, const QVariant &value)
{
    VcConfigure configure;
    if (value.type() == QVariant::Int)
        configure.setInt(key, value.toInt());
    else
        configure.setString(key, value.toString());
}

} // namespace

// Each test builds its own dialog on a store that init() has emptied, and reaches the widgets by
// object name. Renaming a widget in the dialog therefore breaks the tests that use it.
class TestSettingDialog : public QObject
{
    Q_OBJECT

    template <class T> static T *child(QDialog &dialog, const char *name)
    {
        // The search covers all levels below the dialog and needs both the type and the name to
        // match. In a debug build the assertion stops at a wrong name, before the null pointer is
        // used.
        T *widget = dialog.findChild<T *>(name);
        Q_ASSERT(widget);
        return widget;
    }
    static QRadioButton *option(QDialog &dialog, const char *name)
    {
        return child<QRadioButton>(dialog, name);
    }
    // On the indicator: a short caption leaves the middle of the 150 pixel box empty.
    static void click(QRadioButton *button)
    {
        QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(6, button->height() / 2));
    }

private slots:
    // Runs once and before the first init(), which needs this root to find the English file.
    void initTestCase() { VcLanguage::setRoot(DASHCAM_SOURCE_DIR "/language"); }
    // The languages are loaded for the whole program, so a test that ends in German or without a
    // language would pass that on to the next one.
    void init()
    {
        clearStore();
        VcLanguage::load("english");
    }

    void options_storeBeforeReport()
    {
        VcSettingDialog dialog;
        RecordingDelegate delegate;
        dialog.setDelegate(&delegate);
        dialog.show();

        // With an empty store, Google, mph and no correction are checked. So this click changes
        // the map, while the one on mph below hits an option that is already checked and must
        // still be reported.
        click(option(dialog, "baiduOption"));
        click(option(dialog, "googleOption"));
        click(option(dialog, "mphOption"));
        click(option(dialog, "kmhOption"));
        click(option(dialog, "correctionOnOption"));
        click(option(dialog, "correctionOffOption"));
        // clicked() comes on every click, so the checked option reports again.
        click(option(dialog, "correctionOffOption"));

        // The reports have to come in click order, each with its own value already in the store: 1
        // and 2 for the maps, 1 and 0 for mph and km/h, 1 and 0 for the correction.
        QCOMPARE(
            delegate.reports,
            QStringList({"map 1 stored 1", "map 2 stored 2", "speed 1 stored 1", "speed 0 stored 0",
                         "gps 1 stored 1", "gps 0 stored 0", "gps 0 stored 0"}));
    }

    // The side cameras' mirror: on until set off, stored before it is reported.
    void mirror_isStoredAndReported()
    {
        VcSettingDialog dialog;
        RecordingDelegate delegate;
        dialog.setDelegate(&delegate);
        dialog.show();
        auto *mirror = dialog.findChild<QCheckBox *>("mirrorOption");
        // Nothing is stored yet, so this is the default, which is on.
        QVERIFY(mirror && mirror->isChecked());
        QCOMPARE(mirror->geometry(), QRect(179, 245, 20, 20));
        // Two clicks go from on to off and back, which gives the reports 0 and 1 in that order.
        mirror->click();
        mirror->click();
        QCOMPARE(delegate.reports, QStringList({"mirror 0 stored 0", "mirror 1 stored 1"}));
        store("MirrorSideCameras", 0);
        // The value is read when a dialog is built, so a second one is needed to see the new
        // setting. It is not shown first, which proves that the constructor does the reading.
        VcSettingDialog again;
        QVERIFY(!again.findChild<QCheckBox *>("mirrorOption")->isChecked());
    }

    // Radio buttons under one parent exclude each other unless they are grouped. Without a group
    // for each pair, the click on mph would uncheck Baidu.
    void pairs_stayIndependent()
    {
        VcSettingDialog dialog;
        dialog.show();
        click(option(dialog, "baiduOption"));
        click(option(dialog, "mphOption"));
        click(option(dialog, "correctionOnOption"));
        QVERIFY(option(dialog, "baiduOption")->isChecked());
        QVERIFY(option(dialog, "mphOption")->isChecked());
        QVERIFY(option(dialog, "correctionOnOption")->isChecked());
        QVERIFY(!option(dialog, "googleOption")->isChecked());
        QVERIFY(!option(dialog, "kmhOption")->isChecked());
        QVERIFY(!option(dialog, "correctionOffOption")->isChecked());
    }

    void withoutDelegate_changesAreStillStored()
    {
        {
            // No delegate is set, so each change has to be written without anyone to report to.
            // The inner block ends the dialog before the store is read.
            VcSettingDialog dialog;
            dialog.show();
            click(option(dialog, "baiduOption"));
            click(option(dialog, "mphOption"));
            // The list follows the order english, chinese, french, german, italian, polish, so
            // index 5 must store "polish" and not the number.
            child<QComboBox>(dialog, "languageList")->setCurrentIndex(5);
        }
        VcConfigure configure;
        QCOMPARE(configure.getInt("Map", -1), 1);
        QCOMPARE(configure.getInt("Speed", -1), 1);
        QCOMPARE(configure.getString("Language", "?"), QString("polish"));
        // A setting that was not touched stays out of the store; the dialog must not write the
        // defaults it shows.
        QVERIFY(!configure.hasValue("GPSCorrection"));
    }

    // An invalid QVariant or a null language stands for a setting that is not stored. The three
    // names are those of the options that must be checked.
    void load_showsStoredValues_data()
    {
        QTest::addColumn<QVariant>("map");
        QTest::addColumn<QVariant>("speed");
        QTest::addColumn<QVariant>("correction");
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("checkedMap");
        QTest::addColumn<QString>("checkedSpeed");
        QTest::addColumn<QString>("checkedCorrection");
        QTest::addColumn<int>("languageIndex");

        // Without a stored unit, mph: what the panel, the chart and the map show then too.
        QTest::newRow("nothing stored")
            << QVariant() << QVariant() << QVariant() << QString() << "googleOption"
            << "mphOption"
            << "correctionOffOption" << 0;
        QTest::newRow("baidu mph on spanish")
            << QVariant(1) << QVariant(1) << QVariant(1) << "spanish"
            << "baiduOption"
            << "mphOption"
            << "correctionOnOption" << 7;
        // Numbers outside the known ones still select an option: map 7 gives Google, speed -3
        // gives km/h and correction 5 counts as on. An unknown language selects the first entry.
        QTest::newRow("out of range") << QVariant(7) << QVariant(-3) << QVariant(5) << "klingon"
                                      << "googleOption"
                                      << "kmhOption"
                                      << "correctionOnOption" << 0;
        // Text that is no number acts like a missing value, so the speed becomes mph here, while
        // the number -3 in the row above gives km/h.
        QTest::newRow("not numbers")
            << QVariant("x") << QVariant("mph") << QVariant("yes") << "English"
            << "googleOption"
            << "mphOption"
            << "correctionOffOption" << 0;
    }
    void load_showsStoredValues()
    {
        QFETCH(QVariant, map);
        QFETCH(QVariant, speed);
        QFETCH(QVariant, correction);
        QFETCH(QString, language);
        QFETCH(QString, checkedMap);
        QFETCH(QString, checkedSpeed);
        QFETCH(QString, checkedCorrection);
        QFETCH(int, languageIndex);
        if (map.isValid())
            store("Map", map);
        if (speed.isValid())
            store("Speed", speed);
        if (correction.isValid())
            store("GPSCorrection", correction);
        // isNull() rather than isEmpty(): what marks "not stored" is the null string, and an empty
        // one would be stored.
        if (!language.isNull())
            store("Language", language);
        QFile file(VcFileUtils::configureFolder() + "/configure.ini");
        QVERIFY(!file.exists() || file.open(QIODevice::ReadOnly));
        // Stays empty when there is no file yet. Should the dialog then create one with anything
        // in it, the comparison at the end fails.
        const QByteArray before = file.exists() ? file.readAll() : QByteArray();
        file.close();

        {
            // The dialog is gone before the file is read again, so a write from its destructor
            // would be noticed as well.
            VcSettingDialog dialog;
            QVERIFY(option(dialog, checkedMap.toLatin1())->isChecked());
            QVERIFY(option(dialog, checkedSpeed.toLatin1())->isChecked());
            QVERIFY(option(dialog, checkedCorrection.toLatin1())->isChecked());
            QCOMPARE(child<QComboBox>(dialog, "languageList")->currentIndex(), languageIndex);
        }
        // Showing a value corrects nothing in the store (a stored language is written again
        // unchanged when it selects an entry other than the first).
        if (file.exists()) {
            QVERIFY(file.open(QIODevice::ReadOnly));
            QCOMPARE(file.readAll(), before);
        }
    }

    // The stored language is not the first entry, so selecting it moves the list's index and makes
    // the list signal a change. That signal comes from loading, not from the user, and must not
    // reach the delegate.
    void open_reportsNothing_evenForLaterLanguage()
    {
        store("Language", "german");
        // The dialog shows the language that is loaded and does not load the stored one itself, so
        // the test has to do it.
        VcLanguage::load("german");
        RecordingDelegate delegate;
        VcSettingDialog dialog;
        dialog.setDelegate(&delegate);
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        QVERIFY(delegate.reports.isEmpty());
        QCOMPARE(child<QComboBox>(dialog, "languageList")->currentIndex(), 3);
        QCOMPARE(child<QLabel>(dialog, "languageLabel")->text(), QString("Sprache"));
    }

    void languageChange_reportsAndRetranslates()
    {
        RecordingDelegate delegate;
        VcSettingDialog dialog;
        dialog.setDelegate(&delegate);
        auto *list = child<QComboBox>(dialog, "languageList");
        // Each language named in itself, whichever is loaded.
        QCOMPARE(list->itemText(3), QString("Deutsch"));
        QCOMPARE(child<QLabel>(dialog, "languageLabel")->text(), QString("Language"));

        // This sets off the whole chain before it returns: the name is stored, the delegate is
        // told and loads German, and the dialog then sets its texts anew.
        list->setCurrentIndex(3);
        QCOMPARE(delegate.reports, QStringList({"language german stored german"}));
        // Setting the texts anew must neither move the selection nor cause a second report.
        QCOMPARE(list->currentIndex(), 3);
        QCOMPARE(child<QLabel>(dialog, "languageLabel")->text(), QString("Sprache"));
        QCOMPARE(option(dialog, "correctionOffOption")->text(), QString("Ohne Korrektur"));
        QCOMPARE(list->itemText(3), QString("Deutsch"));
        QCOMPARE(list->itemText(0), QString("English"));
        QCOMPARE(list->itemText(1), QString("中文"));
        // The version --version gives.
        QCOMPARE(child<QLabel>(dialog, "titleLabel")->text(), QString("V " DASHCAM_VERSION));

        // An index outside the list writes and reports nothing.
        list->clear();
        // Clearing the list moves its index to -1 and signals that. Taken as a choice, it would
        // add a report and overwrite "german" with a name that does not exist.
        QCOMPARE(delegate.reports.size(), 1);
        VcConfigure configure;
        QCOMPARE(configure.getString("Language", "?"), QString("german"));
    }

    void missingLanguageFile_showsKeys()
    {
        // Replaces the English texts loaded by init() with an empty table, so each caption falls
        // back to its key.
        VcLanguage::load("no-such-language");
        VcSettingDialog dialog;
        QCOMPARE(child<QLabel>(dialog, "mapLabel")->text(), QString("maps"));
        QCOMPARE(option(dialog, "kmhOption")->text(), QString("KM/H"));
    }

    // The export's folder and its span around a moment: shown as stored (10 and 10, the videos
    // folder, when nothing is), stored as changed, the folder cleared back to the videos one.
    void exportRows_showAndStoreTheirSettings()
    {
        store(kExportBeforeKey, 25);
        {
            // The first dialog is built on a store with one of the two spans in it: 25 is shown as
            // stored and 10 stands in for the other.
            VcSettingDialog dialog;
            QCOMPARE(child<QSpinBox>(dialog, "exportBefore")->value(), 25);
            QCOMPARE(child<QSpinBox>(dialog, "exportAfter")->value(), 10);
            // The tooltip has the full path and the caption just the last folder's name, as
            // "clips" for /somewhere/clips below.
            QCOMPARE(child<QPushButton>(dialog, "exportFolderButton")->toolTip(), exportFolder());
            // With no folder stored there is nothing to clear.
            QVERIFY(!child<QPushButton>(dialog, "exportFolderClear")->isEnabled());
            child<QSpinBox>(dialog, "exportAfter")->setValue(4);
        }
        // Read through the functions the export settings offer, not from the dialog: the changed
        // span is 4, and the one left alone is still 25.
        QCOMPARE(exportSecondsAfter(), 4);
        QCOMPARE(exportSecondsBefore(), 25);
        store(kExportFolderKey, QString("/somewhere/clips"));
        VcSettingDialog dialog;
        QCOMPARE(child<QPushButton>(dialog, "exportFolderButton")->text(), QString("clips"));
        // click() does nothing on a disabled button, so this also needs the clear button to be
        // enabled once a folder is stored.
        child<QPushButton>(dialog, "exportFolderClear")->click();
        QVERIFY(exportFolder() != "/somewhere/clips");
        QCOMPARE(child<QPushButton>(dialog, "exportFolderButton")->toolTip(), exportFolder());
    }

    void layout_fixedPlaces()
    {
        VcSettingDialog dialog;
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        // The title is 30 pixels narrower than the dialog, 550 - 30 = 520 here and 700 - 30 = 670
        // after the resize. The first option column ends at 179 + 150 = 329, ahead of the second
        // at 348.
        QCOMPARE(dialog.size(), QSize(550, 380));
        QCOMPARE(child<QLabel>(dialog, "titleLabel")->geometry(), QRect(0, 0, 520, 30));
        QCOMPARE(child<QComboBox>(dialog, "languageList")->geometry(), QRect(179, 35, 100, 30));
        QCOMPARE(option(dialog, "googleOption")->geometry(), QRect(348, 75, 150, 20));
        QCOMPARE(option(dialog, "kmhOption")->geometry(), QRect(179, 105, 150, 20));
        QCOMPARE(option(dialog, "correctionOffOption")->geometry(), QRect(348, 135, 150, 20));
        dialog.resize(700, 300);
        // The new width may reach the label after resize() has returned, so the check is repeated
        // for a while before it fails.
        QTRY_COMPARE(child<QLabel>(dialog, "titleLabel")->geometry(), QRect(0, 0, 670, 30));
        QCOMPARE(child<QLabel>(dialog, "languageLabel")->geometry(), QRect(0, 35, 150, 30));
    }

    void longCaptions_fitTheirPlaces_data()
    {
        QTest::addColumn<QString>("language");
        for (const char *name : {"english", "chinese", "french", "german", "italian", "polish",
                                 "portuguese", "spanish"})
            QTest::newRow(name) << name;
    }
    void longCaptions_fitTheirPlaces()
    {
        QFETCH(QString, language);
        // Loaded before the dialog is built, so its captions are in this language from the start.
        VcLanguage::load(language);
        VcSettingDialog dialog;
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        for (QLabel *label : dialog.findChildren<QLabel *>()) {
            // The text's width in pixels in the label's own font. If it were more than the label's
            // width, the end would be cut off.
            const int advance = label->fontMetrics().horizontalAdvance(label->text());
            QVERIFY2(advance <= label->width(), qPrintable(label->text()));
        }
        for (QRadioButton *button : dialog.findChildren<QRadioButton *>()) {
            const int advance = button->fontMetrics().horizontalAdvance(button->text());
            // 20 pixels are set aside for the round indicator and its gap, so a box 150 wide
            // leaves 130 for the caption.
            QVERIFY2(advance + 20 <= button->width(), qPrintable(button->text()));
        }
        // The captions have to fit at the dialog's normal font size; a smaller font on the labels
        // must not be the way to get there.
        QCOMPARE(dialog.font().pointSizeF(),
                 dialog.findChild<QLabel *>("mapLabel")->font().pointSizeF());
    }

    // QDialog itself reacts to the press of Escape. Here releases alone are sent, so it is the
    // dialog's own handling of key releases that has to close it.
    void escapeRelease_closes()
    {
        VcSettingDialog dialog;
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        // Any key's release reaches the same handler, so one other than Escape must leave the
        // dialog open.
        QTest::keyRelease(&dialog, Qt::Key_A);
        QVERIFY(dialog.isVisible());
        // A release the focused child passes up counts too.
        QTest::keyRelease(option(dialog, "mphOption"), Qt::Key_Escape);
        QVERIFY(!dialog.isVisible());
    }
};

// The moc output has to follow the class here too, since the class with Q_OBJECT is defined in
// this .cpp and not in a header.
DASHCAM_TEST_MAIN(TestSettingDialog)
#include "tst_settingdialog.moc"
