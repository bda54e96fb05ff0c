#include "dashboard/VcMapWidget.h"

#include "config/ProgramFolders.h"
#include "dashboard/MapBridge.h"
#include "dashboard/VcMapPage.h"
#include "tiles/TileSchemeHandler.h"

#include <QCoreApplication>
#include <QResizeEvent>
#include <QWebChannel>
#include <QWebEngineProfile>
#include <QWebEngineView>

VcMapWidget::VcMapWidget(QWidget *parent)
    : VcMapWidget(programDataFolder(QStringLiteral("Map")), parent)
{
}

VcMapWidget::VcMapWidget(const QString &mapFolder, QWidget *parent) : QWidget(parent)
{
    // A profile of its own: tiles seen once stay in its disk cache for drives without network,
    // and tile servers see which program asks.
    profile = new QWebEngineProfile(QStringLiteral("map"), this);
    profile->setHttpUserAgent(profile->httpUserAgent() + QStringLiteral(" dashcam-player"));
    // The pages' tiles come through the program, which keeps them for offline drives.
    tileHandler = new TileSchemeHandler(this);
    profile->installUrlSchemeHandler(TileSchemeHandler::kScheme, tileHandler);
    bridge = new MapBridge(this);
    connect(bridge, &MapBridge::pointClicked, this, &VcMapWidget::onPointClicked);

    baidu = createView(mapFolder + QStringLiteral("/baiduMap.html"));
    google = createView(mapFolder + QStringLiteral("/googleMap.html"));
}

VcMapWidget::~VcMapWidget()
{
    // The pages must go before the profile they were made with.
    delete baidu;
    delete google;
}

QWebEngineView *VcMapWidget::createView(const QString &pageFile)
{
    auto *view = new QWebEngineView(this);
    // Back, reload and view-source have no place on a map that the player fills.
    view->setContextMenuPolicy(Qt::NoContextMenu);
    auto *page = new VcMapPage(profile, view);
    auto *channel = new QWebChannel(page);
    channel->registerObject(QStringLiteral("player"), bridge);
    page->setWebChannel(channel);
    view->setPage(page);
    view->setGeometry(rect());
    // Loaded once chosen: a page costs a renderer and its map, and only one is shown.
    unopened.insert(view, pageFile);
    return view;
}

VcMapPage *VcMapWidget::pageOf(QWebEngineView *view) const
{
    return view ? qobject_cast<VcMapPage *>(view->page()) : nullptr;
}

void VcMapWidget::setMapType(int type)
{
    commands.mapType = type;
    shown = type == 2 ? google : baidu;
    QWebEngineView *other = type == 2 ? baidu : google;
    if (unopened.contains(shown))
        pageOf(shown)->open(unopened.take(shown));
    shown->show();
    other->hide();
}

void VcMapWidget::setCorrection(int on)
{
    commands.correction = on;
}

void VcMapWidget::initGpsInfo()
{
    commands.times.clear();
    lastIndex = -1;
    runScript(VcMapScript::initGpsInfo());
}

void VcMapWidget::showTrack(const Track &samples)
{
    runScripts(commands.showTrack(samples));
}

void VcMapWidget::showCameraTrack(const Track &track, bool miles, const QString &unitName)
{
    runScripts(commands.showCameraTrack(track, miles, unitName));
    lastIndex = -1;
}

void VcMapWidget::runScripts(const QStringList &calls)
{
    // One script per call costs the engine more than a small call itself: small calls go
    // together in scripts of bounded size. Large ones (the route's points, already in few
    // calls), the clear and the marker's calls go alone, the last two as the page's queue
    // looks for them.
    constexpr int kScriptChars = 1 << 16;
    QString batch;
    for (const QString &call : calls) {
        const bool alone = call.size() >= kScriptChars || call == VcMapScript::initGpsInfo() ||
                           call.startsWith("play(");
        if (!batch.isEmpty() && (alone || batch.size() + call.size() > kScriptChars)) {
            runScript(batch);
            batch.clear();
        }
        if (alone) {
            runScript(call);
            continue;
        }
        if (batch.isEmpty())
            batch.reserve(kScriptChars + 256);
        batch += call;
    }
    if (!batch.isEmpty())
        runScript(batch);
}

void VcMapWidget::playAt(double current, double duration)
{
    lastDuration = duration;
    // Called for every picture on a track with sample times; the page hears only of moves.
    if (!commands.times.isEmpty()) {
        const int index = commands.indexAt(current, duration);
        if (index == lastIndex)
            return;
        lastIndex = index;
    }
    runScript(commands.playAt(current, duration));
}

void VcMapWidget::runScript(const QString &script)
{
    if (VcMapPage *page = pageOf(shown))
        page->run(script);
}

void VcMapWidget::showHoverAt(double time, double duration)
{
    if (time < 0 || commands.sampleCount <= 0) {
        runScript(QStringLiteral("hideHover();"));
        return;
    }
    runScript(QStringLiteral("showHover(%1);").arg(commands.indexAt(time, duration)));
}

void VcMapWidget::setNoTilesText(const QString &text)
{
    bridge->setNoTilesText(text);
}

void VcMapWidget::setEstimateText(const QString &text)
{
    bridge->setEstimateText(text);
}

bool VcMapWidget::setMbTiles(const QString &path, QString *error)
{
    if (!tileHandler->setMbTiles(path, error))
        return false;
    // Tiles already drawn came from elsewhere.
    for (QWebEngineView *view : {baidu, google})
        if (VcMapPage *page = pageOf(view))
            page->run(QStringLiteral("reloadTiles();"));
    return true;
}

void VcMapWidget::onPointClicked(int index)
{
    if (commands.sampleCount <= 0)
        return;
    emit routeClicked(commands.timeAt(index, lastDuration));
}

void VcMapWidget::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    baidu->setGeometry(0, 0, width(), height());
    google->setGeometry(0, 0, width(), height());
}

#include "moc_VcMapWidget.cpp"
