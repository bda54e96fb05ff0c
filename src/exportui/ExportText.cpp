/*
 * Turns keys, byte counts and seconds into the words the export's widgets show.
 */
#include "exportui/ExportText.h"

#include "settings/VcLanguage.h"

#include <cmath>

QString exportText(const char *key, const char *english)
{
    const QString text = VcLanguage::translate(key);
    // A translation equal to its key counts as missing.
    return text == QLatin1String(key) ? QString::fromUtf8(english) : text;
}

QString sizeText(qint64 bytes)
{
    const double b = std::max<qint64>(0, bytes);
    if (b < 1e6)
        return QStringLiteral("%1 kB").arg(std::max(1.0, std::round(b / 1e3)));
    // One decimal below 100 MB, none above: 12.34 million bytes read "12.3 MB".
    if (b < 1e9)
        return QStringLiteral("%1 MB").arg(b / 1e6, 0, 'f', b < 1e8 ? 1 : 0);
    return QStringLiteral("%1 GB").arg(b / 1e9, 0, 'f', 2);
}

QString durationText(double seconds)
{
    // Rounded up before the unit is chosen, so 59.2 becomes 60 and reads "1 min 00 s"; NaN,
    // infinity and negatives give 0.
    const long long s =
        std::isfinite(seconds) && seconds > 0 ? std::llround(std::ceil(seconds)) : 0;
    if (s < 60)
        return QStringLiteral("%1 s").arg(s);
    if (s < 3600)
        return QString::asprintf("%lld min %02lld s", s / 60, s % 60);
    return QString::asprintf("%lld h %02lld min", s / 3600, (s / 60) % 60);
}
