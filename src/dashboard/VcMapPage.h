#pragma once

#include <QStringList>
#include <QUrl>
#include <QWebEnginePage>

// One map page. Script calls reach the page in the order they are made: the engine runs them
// in order once the page is there, and calls made while it is still loading wait here until
// it has loaded. A page that failed to load drops them; the rest of the program carries on.
class VcMapPage : public QWebEnginePage
{
    Q_OBJECT
public:
    VcMapPage(QWebEngineProfile *profile, QObject *parent);

    // Loads the page file (a local file) this page will stay on.
    void open(const QString &path);
    // Runs the script in the page now, or once the page has loaded.
    void run(const QString &script);

    bool isLoaded() const { return state == State::Loaded; }
    bool hasFailed() const { return state == State::Failed; }
    // Calls waiting for the page to load.
    const QStringList &pendingScripts() const { return pending; }

protected:
    bool acceptNavigationRequest(const QUrl &url, NavigationType type, bool isMainFrame) override;
    void javaScriptConsoleMessage(JavaScriptConsoleMessageLevel level, const QString &message,
                                  int lineNumber, const QString &sourceID) override;

private:
    void onLoadStarted();
    void onLoadFinished(bool ok);
    void onRenderProcessTerminated(RenderProcessTerminationStatus status, int exitCode);

    enum class State
    {
        Loading,
        Loaded,
        Failed
    };
    State state = State::Loading;
    bool shownBeforeLoad = false;   // the current load started over a loaded map
    bool refusedNavigation = false; // the current load was refused and changes nothing
    QUrl pageUrl;
    QStringList pending;
    static constexpr int kMaxRestarts = 3;
    int restarts = 0; // loads after an ended renderer
};
