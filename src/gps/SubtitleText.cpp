/*
 * Cuts an ASS event down to its text, turning "\N" into CR LF.
 */
#include "gps/TrackLoader.h"

#include <cstring>

QByteArray subtitleEventText(const char *assEvent)
{
    if (!assEvent)
        return QByteArray();
    const char *text = assEvent;
    // Stopping after eight commas keeps those inside the text.
    for (int commas = 0; commas < 8; ++commas) {
        text = std::strchr(text, ',');
        if (!text)
            return QByteArray(assEvent);
        ++text;
    }
    QByteArray out(text);
    out.replace("\\N", "\r\n");
    return out;
}
