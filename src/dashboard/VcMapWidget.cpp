#include "dashboard/VcMapWidget.h"

#include "config/ProgramFolders.h"
#include "dashboard/VcMapPage.h"

#include <QCoreApplication>
#include <QResizeEvent>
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
    view->setPage(page);
    view->setGeometry(rect());
    page->open(pageFile);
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
    for (const QString &call : commands.showTrack(samples))
        runScript(call);
}

void VcMapWidget::showCameraTrack(const Track &track, bool miles, const QString &unitName)
{
    for (const QString &call : commands.showCameraTrack(track, miles, unitName))
        runScript(call);
    lastIndex = -1;
}

void VcMapWidget::playAt(double current, double duration)
{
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

void VcMapWidget::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    baidu->setGeometry(0, 0, width(), height());
    google->setGeometry(0, 0, width(), height());
}
