#pragma once
// The blur chosen last ("BlurMethod": 0 Gaussian, 1 pixelate; "BlurStrength": 1 to 10), for the
// window's preview and its exports alike.

#include "blur/BlurPictures.h"

#include <QString>

BlurStyle savedBlurStyle();
void saveBlurStyle(const BlurStyle &style);

// "gaussian", "pixelate", either with ":STRENGTH" (1 to 10); false for anything else.
bool parseBlurStyle(const QString &text, BlurStyle *style);
