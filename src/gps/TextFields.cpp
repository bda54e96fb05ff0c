/*
 * Cuts a line at a separator into a bounded number of fields, keeping the empty ones.
 */
#include "gps/TextFields.h"

QList<QByteArray> splitFields(const QByteArray &line, char separator, int maxFields)
{
    QList<QByteArray> fields;
    int start = 0;
    // Leaves a place for the rest.
    while (fields.size() + 1 < maxFields) {
        const int end = line.indexOf(separator, start);
        if (end < 0)
            break;
        fields.append(line.mid(start, end - start));
        start = end + 1;
    }
    fields.append(line.mid(start));
    return fields;
}
