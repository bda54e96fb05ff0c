#include "library/VcVideoListWidget.h"

#include "config/VcFileUtils.h"
#include "library/LibraryFiles.h"
#include "library/VcListWidget.h"
#include "library/VcVideoItemWidget.h"
#include "settings/VcLanguage.h"

#include <QAction>
#include <QCursor>
#include <QDebug>
#include <QDesktopServices>
#include <QFileInfo>
#include <QMenu>
#include <QResizeEvent>

namespace {

const char *const menuStyleSheet =
    "QMenu{background-color: #989898;border: 0px solid white;color:white;}\n"
    " QMenu::item{background-color: transparent;padding:4px 20px;margin:0px 0px;border-bottom:1px "
    "solid #DBDBDB;}\n"
    "QMenu::item:selected { background-color: #2dabf9;}";

bool firstPathIs(const VcVideoInfo &info, const QString &path)
{
    return !info.videos.isEmpty() && info.videos.first().path == path;
}

} // namespace

VcVideoListWidget::VcVideoListWidget(QWidget *parent)
    : QWidget(parent), list(new VcListWidget(this)),
      openInExploreAction(new QAction(VcLanguage::translate("open_in_explore"), this)),
      removeAction(new QAction(VcLanguage::translate("remove"), this)),
      removeInvalidFilesAction(new QAction(VcLanguage::translate("remove_invalid_files"), this)),
      clearPlaylistAction(new QAction(VcLanguage::translate("clear_playlist"), this))
{
    exportTrackAction = new QAction(VcLanguage::translate("export_track"), this);
    list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    list->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    connect(list, &QListWidget::doubleClicked, this,
            &VcVideoListWidget::onDoubleClickListWidgetItem);
    connect(list, &VcListWidget::onContentMenuEvent, this,
            &VcVideoListWidget::onListWidgetContentMenuEvent);
    loadPlaylist();
}

VcVideoListWidget::~VcVideoListWidget()
{
    delete list;
    list = nullptr;
}

void VcVideoListWidget::resizeEvent(QResizeEvent *event)
{
    list->setGeometry(0, 0, event->size().width(), event->size().height());
}

void VcVideoListWidget::addVideoInfo(VcVideoInfo &info, bool save)
{
    // An unreadable playlist file gives a record without videos: nothing to show or play.
    if (info.videos.isEmpty())
        return;
    for (const VcVideoFile &video : qAsConst(info.videos)) {
        if (!isVideoFile(video.path))
            return;
    }
    for (int row = 0; row < list->count(); ++row) {
        const VcVideoItemWidget *widget = list->rowWidget(row);
        if (widget && widget->videoInfo() == info)
            return;
    }
    list->appendVideoInfo(info);
    if (save) {
        // Writing through a link would replace a file outside the playlist folder.
        const QString file = playlistFilePath(info.name);
        if (!QFileInfo(file).isSymLink())
            info.save(file);
    }
}

void VcVideoListWidget::addFile(const QString &path, bool save)
{
    VcVideoInfo info;
    VcVideoInfo::fromFile(path, info);
    addVideoInfo(info, save);
}

void VcVideoListWidget::addUrl(const QUrl &url, bool save)
{
    addFile(url.toLocalFile(), save);
}

void VcVideoListWidget::addUrls(const QList<QUrl> &urls, bool save)
{
    for (const QUrl &url : urls)
        addUrl(url, save);
}

void VcVideoListWidget::addDir(const QString &path, bool save)
{
    addDir(QDir(path), save);
}

void VcVideoListWidget::addDir(const QDir &dir, bool save)
{
    if (!dir.exists())
        return;
    static const QStringList suffixes = {".mp4", ".MP4", ".avi", ".AVI", ".mov", ".MOV"};
    const QFileInfoList entries = dir.entryInfoList(QDir::Files | QDir::NoSymLinks | QDir::Hidden);
    for (const QFileInfo &entry : entries) {
        const QString fileName = entry.fileName();
        for (const QString &suffix : suffixes) {
            if (fileName.endsWith(suffix, Qt::CaseSensitive)) {
                addFile(entry.absoluteFilePath(), save);
                break;
            }
        }
    }
}

void VcVideoListWidget::loadPlaylist()
{
    const QDir dir(VcFileUtils::playlistFolder());
    const QFileInfoList entries = dir.entryInfoList(QDir::Files | QDir::NoSymLinks | QDir::Hidden);
    qDebug() << dir;
    for (const QFileInfo &entry : entries) {
        if (!entry.fileName().endsWith(".xml", Qt::CaseSensitive))
            continue;
        VcVideoInfo info(entry.absoluteFilePath());
        addVideoInfo(info, false);
    }
}

void VcVideoListWidget::selectVideo(const QString &path)
{
    for (int row = 0; row < list->count(); ++row) {
        const VcVideoItemWidget *widget = list->rowWidget(row);
        if (widget && firstPathIs(widget->videoInfo(), path)) {
            list->setCurrentRow(row);
            return;
        }
    }
}

VcVideoInfo VcVideoListWidget::nextVideoInfo(const QString &path)
{
    for (int row = 0; row + 1 < list->count(); ++row) {
        const VcVideoItemWidget *widget = list->rowWidget(row);
        if (widget && firstPathIs(widget->videoInfo(), path)) {
            if (const VcVideoItemWidget *next = list->rowWidget(row + 1))
                return next->videoInfo();
            return VcVideoInfo();
        }
    }
    return VcVideoInfo();
}

void VcVideoListWidget::retranslate()
{
    openInExploreAction->setText(VcLanguage::translate("open_in_explore"));
    removeAction->setText(VcLanguage::translate("remove"));
    removeInvalidFilesAction->setText(VcLanguage::translate("remove_invalid_files"));
    clearPlaylistAction->setText(VcLanguage::translate("clear_playlist"));
    exportTrackAction->setText(VcLanguage::translate("export_track"));
}

void VcVideoListWidget::onDoubleClickListWidgetItem(QModelIndex index)
{
    VcVideoItemWidget *widget = list->rowWidget(index.row());
    // A record without videos has nothing to play.
    if (widget && !widget->videoInfo().videos.isEmpty())
        emit onDoubleClickVideoInfo(widget->videoInfo());
}

void VcVideoListWidget::onListWidgetContentMenuEvent(QListWidgetItem *item)
{
    delete menu;
    menu = new QMenu(this);
    connect(menu, &QMenu::triggered, this, &VcVideoListWidget::onPopMenuTriggered);
    menu->setStyleSheet(menuStyleSheet);
    if (item) {
        menu->addAction(openInExploreAction);
        menu->addAction(exportTrackAction);
        menu->addAction(removeAction);
    }
    menu->addAction(removeInvalidFilesAction);
    menu->addAction(clearPlaylistAction);
    contextItem = item;
    menu->exec(QCursor::pos());
}

VcVideoInfo *VcVideoListWidget::recordOf(QListWidgetItem *item) const
{
    // The row may have gone while the menu was open.
    if (!item || list->row(item) < 0)
        return nullptr;
    auto *widget = qobject_cast<VcVideoItemWidget *>(list->itemWidget(item));
    return widget ? &widget->videoInfo() : nullptr;
}

void VcVideoListWidget::onPopMenuTriggered(QAction *action)
{
    if (action == openInExploreAction) {
        const VcVideoInfo *info = recordOf(contextItem);
        if (!info || info->videos.isEmpty())
            return;
        const QString folder = QFileInfo(info->videos.first().path).absolutePath();
        // A local-file URL keeps "#", "%", "?" and spaces in the folder name as they are.
        QDesktopServices::openUrl(QUrl::fromLocalFile(folder));
    } else if (action == exportTrackAction) {
        const VcVideoInfo *info = recordOf(contextItem);
        QStringList paths;
        for (const auto &video : info ? info->videos : decltype(info->videos)())
            paths << video.path;
        if (!paths.isEmpty())
            emit exportTrackRequested(paths);
    } else if (action == removeAction) {
        const VcVideoInfo *info = recordOf(contextItem);
        if (!info)
            return;
        const VcVideoInfo record = *info;
        removeFile(playlistFilePath(record.name));
        list->removeVideoInfo(record);
        contextItem = nullptr;
    } else if (action == removeInvalidFilesAction) {
        QList<VcVideoInfo> kept;
        for (int row = 0; row < list->count(); ++row) {
            const VcVideoItemWidget *widget = list->rowWidget(row);
            if (!widget)
                continue;
            const VcVideoInfo &info = widget->videoInfo();
            if (info.allFilesExist())
                kept.append(info);
            else
                removeFile(playlistFilePath(info.name));
        }
        list->clear();
        contextItem = nullptr;
        for (VcVideoInfo &info : kept)
            addVideoInfo(info, false);
    } else if (action == clearPlaylistAction) {
        removePath(VcFileUtils::playlistFolder());
        list->clear();
        contextItem = nullptr;
    }
}
