#include "gps/FreeGpsDialects.h"

const QVector<FreeGpsDialect> &freeGpsDialects()
{
    static const QVector<FreeGpsDialect> dialects = {
        // Each has its own marker or a layout no Novatek record has; the order settles
        // the rest: ATC before IQS (its blocks carry "IQS" at 12 too), IQS before the
        // encrypted rule (both keep the letters at 68), Transcend (a Novatek record with
        // agreeing doubles) before everything Novatek-like, the body camera (a layout-A record
        // told by its values) after every marked one.
        {"nextbase-512g", decodeNextbase512gBlock},
        {"vantrue-horsontech", decodeHorsontechBlock},
        {"freegps-atc", decodeAtcBlock},
        {"freegps-iqs", decodeIqsBlock},
        {"transcend-drivepro", decodeTranscendBlock},
        {"eace", decodeEaceBlock},
        {"eace-encrypted", decodeEaceEncryptedBlock},
        {"akaso-encrypted", decodeAkasoEncryptedBlock},
        {"akaso", decodeAkasoBlock},
        {"freegps-doubles", decodeFreeGpsDoublesBlock},
        {"innovv", decodeInnovvBlock},
        {"transcend-bodycam", decodeTranscendBodyCamBlock},
    };
    return dialects;
}
