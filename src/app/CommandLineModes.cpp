#include "app/CommandLineModes.h"

#include <QCoreApplication>
#include <QStringList>

int runCommandLineMode(int argc, char *argv[])
{
    struct Mode
    {
        const char *flag;
        int (*run)(const QStringList &);
    };
    static const Mode modes[] = {
        {"--export-track", runExportTrackMode},
        {"--scan", runScanMode},
    };
    for (int i = 1; i < argc; ++i) {
        for (const Mode &mode : modes) {
            if (qstrcmp(argv[i], mode.flag) != 0)
                continue;
            QCoreApplication app(argc, argv);
            const QStringList all = QCoreApplication::arguments();
            return mode.run(all.mid(i + 1));
        }
    }
    return -1;
}
