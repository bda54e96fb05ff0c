#include "dashboard/WebEngineProcesses.h"

#include <QtGlobal>

QStringList webEngineSwitches(const QByteArray &existing, bool softwareDrawing, bool sandboxOff)
{
    const QStringList given = QString::fromLocal8Bit(existing).split(' ', Qt::SkipEmptyParts);
    auto has = [&given](const QString &name) {
        for (const QString &s : given)
            if (s == name || s.startsWith(name + '='))
                return true;
        return false;
    };
    QStringList added;
    auto add = [&](const QString &name, const QString &value = QString()) {
        if (!has(name))
            added << (value.isEmpty() ? name : name + '=' + value);
    };
    add(QStringLiteral("--renderer-process-limit"), QStringLiteral("1"));
    if (softwareDrawing)
        add(QStringLiteral("--disable-gpu"));
    // Chromium takes it only without its sandbox.
    if (sandboxOff)
        add(QStringLiteral("--no-zygote"));
    return added;
}

void limitWebEngineProcesses(bool softwareDrawing)
{
    // The page is then drawn by Qt Quick's raster renderer into an image the window paints like
    // any widget: no GL scene, and nothing makes the window compose GL textures at every change
    // of the map (measured: 50 MB less for the process tree, no composition left).
    if (softwareDrawing && !qEnvironmentVariableIsSet("QT_QUICK_BACKEND"))
        qputenv("QT_QUICK_BACKEND", "software");
    const QByteArray existing = qgetenv("QTWEBENGINE_CHROMIUM_FLAGS");
    const bool sandboxOff = !qEnvironmentVariableIsEmpty("QTWEBENGINE_DISABLE_SANDBOX") ||
                            existing.split(' ').contains("--no-sandbox");
    const QStringList added = webEngineSwitches(existing, softwareDrawing, sandboxOff);
    if (added.isEmpty())
        return;
    QByteArray flags = existing.trimmed();
    if (!flags.isEmpty())
        flags += ' ';
    flags += added.join(' ').toLocal8Bit();
    qputenv("QTWEBENGINE_CHROMIUM_FLAGS", flags);
}
