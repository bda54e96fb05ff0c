#include "app/CommandLineModes.h"

#include "gps/TrackForms.h"
#include "media/MediaPath.h"

extern "C" {
#include <libavutil/log.h>
}

#include <cstdio>

// One line per file, "FORM<TAB>PATH", FORM being the id of the first row of the table of forms
// that recognises the file (a sidecar or log by its suffix and head), or "none". Only the
// recognisers run, never a reader: a card is identified at the cost of its indexes.
// Exit status: 0 when some file has a form, 1 when none has, 2 without files.
int runIdentifyMode(const QStringList &arguments)
{
    QStringList files;
    bool optionsDone = false;
    for (const QString &a : arguments) {
        if (!optionsDone && a == QLatin1String("--"))
            optionsDone = true;
        else
            files << a;
    }
    if (files.isEmpty()) {
        std::fputs("dashcam-player: --identify needs at least one file\n"
                   "usage: dashcam-player --identify FILE...\n",
                   stderr);
        return 2;
    }
    qInstallMessageHandler(quietMessages);
    av_log_set_level(AV_LOG_FATAL); // a file of no form is an answer, not an error
    int found = 0;
    for (const QString &path : files) {
        // A named pipe or device named like a recording is never opened.
        const TrackForm *form = checkMediaPath(path).ok() ? identifyFile(path) : nullptr;
        found += form ? 1 : 0;
        std::printf("%s\t%s\n", form ? form->id : "none", qUtf8Printable(path));
    }
    if (!standardOutputWritten())
        return 2;
    return found > 0 ? 0 : 1;
}
