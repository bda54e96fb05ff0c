/*
 * Loads and saves the blur style in the configuration and parses it from text. A stored strength
 * out of range is clamped on the way in and out, while one in text is refused.
 */
#include "blur/BlurStyleSetting.h"

#include "config/VcConfigure.h"

#include <algorithm>

namespace {

const char *const kMethodKey = "BlurMethod";
const char *const kStrengthKey = "BlurStrength";

} // namespace

BlurStyle savedBlurStyle()
{
    BlurStyle style;
    VcConfigure config;
    style.method = config.getInt(kMethodKey, 0) == 1 ? BlurMethod::Pixelate : BlurMethod::Gaussian;
    style.strength = std::clamp(config.getInt(kStrengthKey, style.strength), 1, 10);
    return style;
}

void saveBlurStyle(const BlurStyle &style)
{
    VcConfigure config;
    config.setInt(kMethodKey, style.method == BlurMethod::Pixelate ? 1 : 0);
    config.setInt(kStrengthKey, std::clamp(style.strength, 1, 10));
}

bool parseBlurStyle(const QString &text, BlurStyle *style)
{
    // Splitting gives at least one part even for empty text, so parts[0] exists; "gaussian:" has
    // an empty second part, which fails as a number.
    const QStringList parts = text.trimmed().toLower().split(':');
    if (parts.size() > 2)
        return false;
    // Filled in apart, so that `*style` is untouched when the text is refused.
    BlurStyle parsed;
    if (parts[0] == QLatin1String("gaussian"))
        parsed.method = BlurMethod::Gaussian;
    else if (parts[0] == QLatin1String("pixelate"))
        parsed.method = BlurMethod::Pixelate;
    else
        return false;
    if (parts.size() == 2) {
        bool ok = false;
        parsed.strength = parts[1].toInt(&ok);
        if (!ok || parsed.strength < 1 || parsed.strength > 10)
            return false;
    }
    *style = parsed;
    return true;
}
