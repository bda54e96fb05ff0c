#include "config/DebugLog.h"

// QtInfoMsg: debug messages stay off unless a logging rule enables them.
Q_LOGGING_CATEGORY(lcDashcam, "dashcam", QtInfoMsg)
