#pragma once
// The program's debug lines. The category is off by default, so normal use prints nothing;
// QT_LOGGING_RULES="dashcam.debug=true" turns it on (also FFmpeg's container listings).

#include <QLoggingCategory>

Q_DECLARE_LOGGING_CATEGORY(lcDashcam)
