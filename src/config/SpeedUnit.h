#pragma once
// The speed unit chosen: the "Speed" setting, 1 for mph and miles, 0 for km/h and km. The
// first start takes it from the system's locale.

class QLocale;

// Whether speeds and distances are shown in miles.
bool speedInMiles();
// The setting's value for a locale: 1 where it measures roads in miles (the United States,
// the United Kingdom, Liberia, Myanmar), else 0.
int speedUnitFor(const QLocale &locale);
