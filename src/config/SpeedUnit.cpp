#include "config/SpeedUnit.h"

#include "config/VcConfigure.h"

#include <QLocale>

bool speedInMiles()
{
    return VcConfigure().getInt("Speed", 1) == 1;
}

int speedUnitFor(const QLocale &locale)
{
    // The United Kingdom counts as metric to Qt, but its road signs are in miles.
    if (locale.measurementSystem() != QLocale::MetricSystem)
        return 1;
    switch (locale.country()) {
    case QLocale::UnitedKingdom:
    case QLocale::Liberia:
    case QLocale::Myanmar:
        return 1;
    default:
        return 0;
    }
}
