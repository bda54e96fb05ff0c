#include "gps/FreeGpsDialects.h"

const QVector<FreeGpsDialect> &freeGpsDialects()
{
    static const QVector<FreeGpsDialect> dialects = {
        {"nextbase-512g", decodeNextbase512gBlock},
    };
    return dialects;
}
