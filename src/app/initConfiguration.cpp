/*
 * Fills in the settings missing from the configuration, then loads the interface language. Each
 * default is written only where its key is absent, so a stored choice survives and the locale
 * counts only for keys not yet set.
 */
#include "app/initConfiguration.h"

#include "config/ProgramFolders.h"
#include "config/SpeedUnit.h"
#include "config/VcConfigure.h"
#include "settings/ProgramLanguages.h"
#include "settings/VcLanguage.h"

#include <QCoreApplication>

void initConfiguration(const QLocale &locale)
{
    VcConfigure configure;
    if (!configure.hasValue("Map"))
        configure.setInt("Map", 2);
    if (!configure.hasValue("Speed"))
        configure.setInt("Speed", speedUnitFor(locale));
    if (!configure.hasValue("GPSCorrection"))
        configure.setInt("GPSCorrection", 1);
    if (!configure.hasValue("TimeDisplay"))
        configure.setInt("TimeDisplay", 0);
    if (!configure.hasValue("ShowChart"))
        configure.setInt("ShowChart", 1);
    if (!configure.hasValue("Language"))
        configure.setString("Language", languageFileFor(locale));
    // Set before load(), which is given only the language and no folder.
    VcLanguage::setRoot(programDataFolder("language"));
    VcLanguage::load(configure.getString("Language", "english"));
    // Leaving the scope writes the defaults to configure.ini.
}
