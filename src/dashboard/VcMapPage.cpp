#include "dashboard/VcMapPage.h"

#include "config/DebugLog.h"

#include <QDebug>
#include <QDesktopServices>
#include <QFileInfo>
#include <QTimer>
#include <QWebEngineSettings>

VcMapPage::VcMapPage(QWebEngineProfile *profile, QObject *parent) : QWebEnginePage(profile, parent)
{
    QWebEngineSettings *s = settings();
    s->setAttribute(QWebEngineSettings::PluginsEnabled, false);
    s->setAttribute(QWebEngineSettings::JavascriptEnabled, true);
    // The pages open no windows, and nothing else may open one through them.
    s->setAttribute(QWebEngineSettings::JavascriptCanOpenWindows, false);
    // The pages are local files that draw remote tiles and load the map library beside them.
    s->setAttribute(QWebEngineSettings::LocalContentCanAccessRemoteUrls, true);
    s->setAttribute(QWebEngineSettings::LocalContentCanAccessFileUrls, true);

    connect(this, &QWebEnginePage::loadStarted, this, &VcMapPage::onLoadStarted);
    connect(this, &QWebEnginePage::loadFinished, this, &VcMapPage::onLoadFinished);
    connect(this, &QWebEnginePage::renderProcessTerminated, this,
            &VcMapPage::onRenderProcessTerminated);
}

void VcMapPage::open(const QString &path)
{
    pageUrl = QUrl::fromLocalFile(QFileInfo(path).absoluteFilePath());
    state = State::Loading;
    load(pageUrl);
}

void VcMapPage::run(const QString &script)
{
    switch (state) {
    case State::Loaded:
        runJavaScript(script);
        return;
    case State::Failed:
        return;
    case State::Loading:
        break;
    }
    // A clear makes whatever waits before it moot, and only the last marker move counts; so
    // the queue holds at most one track, however long the page takes.
    if (script == QLatin1String("initGpsInfo();"))
        pending.clear();
    else if (script.startsWith(QLatin1String("play(")) && !pending.isEmpty() &&
             pending.last().startsWith(QLatin1String("play(")))
        pending.removeLast();
    pending.append(script);
}

void VcMapPage::onLoadStarted()
{
    shownBeforeLoad = state == State::Loaded;
    if (shownBeforeLoad)
        qCDebug(lcDashcam, "map page reloading: %s", qUtf8Printable(url().toString()));
    state = State::Loading;
}

void VcMapPage::onLoadFinished(bool ok)
{
    // A navigation refused in acceptNavigationRequest() also ends as a failed load, but the
    // map that was shown stays in place and can take the calls that waited meanwhile.
    const bool stillShown = !ok && refusedNavigation && shownBeforeLoad;
    refusedNavigation = false;
    shownBeforeLoad = false;
    if (!ok && !stillShown) {
        qCDebug(lcDashcam, "map page failed to load: %s", qUtf8Printable(pageUrl.toString()));
        state = State::Failed;
        pending.clear();
        return;
    }
    state = State::Loaded;
    const QStringList scripts = std::move(pending);
    pending.clear();
    for (const QString &script : scripts)
        runJavaScript(script);
}

void VcMapPage::onRenderProcessTerminated(RenderProcessTerminationStatus status, int exitCode)
{
    // The map died with its renderer, and every later call would go nowhere. It is loaded
    // again, a few times at most, so that a page that kills its renderer cannot loop.
    if (pageUrl.isEmpty() || restarts >= kMaxRestarts) {
        qCDebug(lcDashcam, "map page renderer ended (%d, %d)", int(status), exitCode);
        state = State::Failed;
        pending.clear();
        return;
    }
    ++restarts;
    qCDebug(lcDashcam, "map page renderer ended (%d, %d), loading the page again", int(status),
            exitCode);
    state = State::Loading;
    pending.clear();
    // Not from inside the engine's notification.
    QTimer::singleShot(0, this, [this] { load(pageUrl); });
}

bool VcMapPage::acceptNavigationRequest(const QUrl &url, NavigationType type, bool isMainFrame)
{
    if (!isMainFrame)
        return true;
    // A click on the tile attribution goes to the system browser; the view stays on its map.
    if (type == NavigationTypeLinkClicked) {
        if (url.scheme() == QLatin1String("https") || url.scheme() == QLatin1String("http"))
            QDesktopServices::openUrl(url);
        refusedNavigation = true;
        return false;
    }
    if (url.adjusted(QUrl::RemoveFragment) == pageUrl)
        return true;
    refusedNavigation = true;
    return false;
}

void VcMapPage::javaScriptConsoleMessage(JavaScriptConsoleMessageLevel level,
                                         const QString &message, int lineNumber,
                                         const QString &sourceID)
{
    if (level == InfoMessageLevel)
        return;
    qCDebug(lcDashcam, "map page: %s (%s:%d)", qUtf8Printable(message),
            qUtf8Printable(QFileInfo(QUrl(sourceID).path()).fileName()), lineNumber);
}

#include "moc_VcMapPage.cpp"
