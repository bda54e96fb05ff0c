#include "gps/FreeGpsDialects.h"

const QVector<FreeGpsDialect> &freeGpsDialects()
{
    static const QVector<FreeGpsDialect> dialects = {
        // Each has its own marker or a layout no Novatek record has; the order settles
        // the rest: IQS before the encrypted rule (both keep the letters at 68), Transcend
        // (a Novatek record with agreeing doubles) before everything Novatek-like.
        {"nextbase-512g", decodeNextbase512gBlock},
        {"vantrue-horsontech", decodeHorsontechBlock},
        {"freegps-iqs", decodeIqsBlock},
        {"transcend-drivepro", decodeTranscendBlock},
        {"akaso-encrypted", decodeAkasoEncryptedBlock},
        {"akaso", decodeAkasoBlock},
        {"freegps-doubles", decodeFreeGpsDoublesBlock},
        {"innovv", decodeInnovvBlock},
    };
    return dialects;
}
