// The first start takes the language and the speed unit from the system's locale; a stored
// choice is kept on later starts.
#include "app/initConfiguration.h"
#include "config/SpeedUnit.h"
#include "config/VcConfigure.h"
#include "config/VcFileUtils.h"
#include "fixtures/TestMain.h"
#include "settings/VcLanguage.h"

#include <QFile>
#include <QtTest>

// Runs initConfiguration with a given locale against an absent settings file, then again with a
// different locale, and compares the stored language, the loaded language and the speed unit after
// the first run. The second run must leave the stored language and the unit as they were. Each
// data row is one locale with its expected outcome.
class TestFirstStart : public QObject
{
    Q_OBJECT
private slots:
    void firstStart_followsTheLocale_data()
    {
        QTest::addColumn<QString>("locale");
        QTest::addColumn<QString>("language");
        QTest::addColumn<bool>("miles");
        QTest::newRow("en_US") << "en_US"
                               << "english" << true;
        // Language and unit are decided separately: this row and en_AU both give English, but only
        // this one gives miles.
        QTest::newRow("en_GB: miles on the roads") << "en_GB"
                                                   << "english" << true;
        QTest::newRow("en_AU") << "en_AU"
                               << "english" << false;
        QTest::newRow("de_DE") << "de_DE"
                               << "german" << false;
        QTest::newRow("fr_CA") << "fr_CA"
                               << "french" << false;
        QTest::newRow("zh_CN") << "zh_CN"
                               << "chinese" << false;
        QTest::newRow("ja_JP: no texts, English") << "ja_JP"
                                                  << "english" << false;
        QTest::newRow("C") << "C"
                           << "english" << false;
    }
    void firstStart_followsTheLocale()
    {
        QFETCH(QString, locale);
        QFETCH(QString, language);
        QFETCH(bool, miles);
        // Without this, the choice stored by the previous row would count as a later start and be
        // kept.
        QFile::remove(VcFileUtils::configureFolder() + "/configure.ini");
        initConfiguration(QLocale(locale));
        QCOMPARE(VcConfigure().getString("Language", ""), language);
        QCOMPARE(speedInMiles(), miles);
        QCOMPARE(VcLanguage::language(), language);
        // Later starts keep what is stored, whatever the locale.
        initConfiguration(QLocale(miles ? "de_DE" : "en_US"));
        // The second locale is picked to have the other unit: a miles row gets de_DE, the rest
        // en_US. For en_AU the language would be English either way, so there only the unit can
        // reveal an overwrite.
        QCOMPARE(VcConfigure().getString("Language", ""), language);
        QCOMPARE(speedInMiles(), miles);
    }
};

DASHCAM_TEST_MAIN(TestFirstStart)
#include "tst_firststart.moc"
