#pragma once

#include <QByteArray>
#include <QStringList>

// The map is one page: the web engine needs one renderer process for it, not one per page, and
// where pictures are drawn in software (no GPU, or a software GL) it rasterises on the CPU
// rather than through that GL. Where Chromium's sandbox is off (it will not start as root), the
// two zygote processes, which exist to start sandboxed renderers, are left out as well.

// The Chromium switches for those choices, without any already in `existing` (the user's own
// QTWEBENGINE_CHROMIUM_FLAGS, which win).
QStringList webEngineSwitches(const QByteArray &existing, bool softwareDrawing, bool sandboxOff);

// Adds webEngineSwitches() to QTWEBENGINE_CHROMIUM_FLAGS and, with software drawing, has Qt
// Quick (which shows the page) draw in software too, unless QT_QUICK_BACKEND is chosen already.
// Call before the first web page or profile is made; the sandbox counts as off when
// QTWEBENGINE_DISABLE_SANDBOX is set or the flags hold --no-sandbox.
void limitWebEngineProcesses(bool softwareDrawing);
