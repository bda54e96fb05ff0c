/*
 * Keeps a scrolling list of recordings in step with a folder of playlist files, one file per saved
 * record. Files, URLs and folders that are added run through addFile() to addVideoInfo(), where
 * isListable() decides whether a row is made. At construction the folder is read back, a first
 * part at once and the rest from a timer, with pendingFiles and nextPending holding the read
 * position. The context menu leaves the clicked item in contextItem, and the actions for a single
 * row look its record up again through recordOf(). Removal deals with the playlist file first and
 * the row second.
 */
#include "library/VcVideoListWidget.h"

#include "config/DebugLog.h"
#include "config/VcFileUtils.h"
#include "library/LibraryFiles.h"
#include "library/VcListWidget.h"
#include "library/VcVideoItemWidget.h"
#include "media/RecordingFiles.h"
#include "settings/VcLanguage.h"

#include <QAction>
#include <QCursor>
#include <QDebug>
#include <QDesktopServices>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QMenu>
#include <QResizeEvent>
#include <QSet>
#include <QTimer>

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
      clearPlaylistAction(new QAction(VcLanguage::translate("clear_playlist"), this)),
      loadTimer(new QTimer(this))
{
    exportTrackAction = new QAction(VcLanguage::translate("export_track"), this);
    list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    list->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    connect(list, &QListWidget::doubleClicked, this,
            &VcVideoListWidget::onDoubleClickListWidgetItem);
    connect(list, &VcListWidget::onContentMenuEvent, this,
            &VcVideoListWidget::onListWidgetContentMenuEvent);
    // With interval 0 the timer fires as soon as the event loop has dealt with what is waiting, so
    // reading goes on quickly but lets input and painting in between.
    loadTimer->setInterval(0);
    connect(loadTimer, &QTimer::timeout, this, &VcVideoListWidget::onLoadTimer);
    // Runs last because it may fill the list and start the timer. When the first slice reads
    // everything, playlistLoaded() is emitted in here, before a caller can have connected;
    // isLoading() is then already false.
    loadPlaylist();
}

VcVideoListWidget::~VcVideoListWidget()
{
    // Deleted here, while this object's own members still exist. Left to the QWidget base class,
    // the list would go only after they had been destroyed.
    delete list;
    list = nullptr;
}

void VcVideoListWidget::resizeEvent(QResizeEvent *event)
{
    list->setGeometry(0, 0, event->size().width(), event->size().height());
}

bool VcVideoListWidget::isListable(const VcVideoInfo &info) const
{
    // An unreadable playlist file gives a record without videos: nothing to show or play.
    if (info.videos.isEmpty())
        return false;
    // A single path that is not a recording refuses the whole record, not just that video.
    for (const VcVideoFile &video : info.videos) {
        if (!isVideoFile(video.path))
            return false;
    }
    return !list->containsVideoInfo(info);
}

void VcVideoListWidget::addVideoInfo(VcVideoInfo &info, bool save)
{
    if (!isListable(info))
        return;
    // Stays empty when nothing is to be written: save is false, or the target is a link. In the
    // second case the record still gets its row, but no file.
    QString file;
    if (save) {
        file = playlistFilePath(info);
        // Writing through a link would replace a file outside the playlist folder.
        if (QFileInfo(file).isSymLink())
            file.clear();
        else
            info.sourceFile = file;
    }
    list->appendVideoInfo(info);
    if (!file.isEmpty())
        info.save(file);
}

void VcVideoListWidget::addFile(const QString &path, bool save)
{
    VcVideoInfo info;
    VcVideoInfo::fromFile(path, info);
    addVideoInfo(info, save);
}

void VcVideoListWidget::addUrl(const QUrl &url, bool save)
{
    // A URL that does not name a local file becomes an empty path here.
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
    // Only files are asked for, so subfolders are not entered.
    const QFileInfoList entries = dir.entryInfoList(QDir::Files | QDir::NoSymLinks | QDir::Hidden);
    for (const QFileInfo &entry : entries)
        if (hasRecordingSuffix(entry.fileName(), SuffixCase::LowerOrUpper))
            addFile(entry.absoluteFilePath(), save);
}

void VcVideoListWidget::loadPlaylist()
{
    const QDir dir(VcFileUtils::playlistFolder());
    qCDebug(lcDashcam) << dir;
    pendingFiles.clear();
    const QFileInfoList entries = dir.entryInfoList(QDir::Files | QDir::NoSymLinks | QDir::Hidden);
    for (const QFileInfo &entry : entries) {
        // The ending must be lower case: a file called list.XML is passed over.
        if (entry.fileName().endsWith(".xml", Qt::CaseSensitive))
            pendingFiles.append(entry.absoluteFilePath());
    }
    // Starts the new pendingFiles from its beginning. With 450 files the call below takes indexes
    // 0 to 199, and the timer is left with 250.
    nextPending = 0;
    // The first screenful at once; the rest in slices between events, so a folder of
    // thousands of files neither holds the window back nor keeps Exit waiting.
    loadPendingFiles(firstSliceFiles, false);
    if (nextPending < pendingFiles.size())
        loadTimer->start();
    else
        finishLoading();
}

bool VcVideoListWidget::isLoading() const
{
    return nextPending < pendingFiles.size();
}

// Reads on from nextPending, collects the listable records and appends them in one call at the
// end. The limit counts files read, not rows made, so files whose records are refused use it up
// too.
void VcVideoListWidget::loadPendingFiles(int most, bool timed)
{
    QElapsedTimer slice;
    slice.start();
    QVector<VcVideoInfo> batch;
    QSet<QString> inBatch; // keys of this batch's records, which are not listed yet
    for (int n = 0; n < most && nextPending < pendingFiles.size(); ++n) {
        VcVideoInfo info(pendingFiles.at(nextPending++));
        if (isListable(info)) {
            const QString key = VcListWidget::recordKey(info);
            // isListable() looks only at rows already in the list. When two files of one slice
            // hold records with the same key, the first goes into the batch and the second is
            // dropped here.
            if (!inBatch.contains(key)) {
                inBatch.insert(key);
                batch.append(info);
            }
        }
        // Tested after a file has been read, so a timed slice moves nextPending on by at least one
        // even when that file alone takes longer than sliceMs.
        if (timed && slice.elapsed() >= sliceMs)
            break;
    }
    list->appendVideoInfos(batch);
}

void VcVideoListWidget::onLoadTimer()
{
    // The count given can never run out before the files do, so time alone limits this slice.
    loadPendingFiles(pendingFiles.size(), true);
    if (!isLoading()) {
        loadTimer->stop();
        finishLoading();
    }
}

void VcVideoListWidget::finishLoading()
{
    // Both are reset before the signal, so a receiver that calls isLoading() gets false.
    pendingFiles.clear();
    nextPending = 0;
    emit playlistLoaded();
}

void VcVideoListWidget::selectVideo(const QString &path)
{
    // Without a match the current row stays as it was.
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
    // The last row is not examined, as nothing follows it. With three rows, rows 0 and 1 are
    // compared; a path found only in row 2 ends the loop and gives the empty record.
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

// The signal carries a reference to the row's own record, not a copy, so a change made by a
// directly connected receiver lands in the row.
void VcVideoListWidget::onDoubleClickListWidgetItem(QModelIndex index)
{
    VcVideoItemWidget *widget = list->rowWidget(index.row());
    // A record without videos has nothing to play.
    if (widget && !widget->videoInfo().videos.isEmpty())
        emit onDoubleClickVideoInfo(widget->videoInfo());
}

void VcVideoListWidget::onListWidgetContentMenuEvent(QListWidgetItem *item)
{
    // The previous menu goes, but its actions belong to this panel and are used again in the new
    // one.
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
    // Must be set before exec(), which returns only after the menu has closed;
    // onPopMenuTriggered() runs during that call and reads it.
    contextItem = item;
    menu->exec(QCursor::pos());
}

void VcVideoListWidget::removeRecordFile(const VcVideoInfo &record)
{
    // The file the record came from, whatever its name says; records listed before they had
    // one are found under the old name.
    if (!record.sourceFile.isEmpty())
        removePlaylistFile(record.sourceFile);
    else
        removePlaylistFile(playlistFilePath(record.name));
}

void VcVideoListWidget::stopLoading()
{
    // Without this test, clearing the list after loading had ended would emit playlistLoaded()
    // once more.
    if (!isLoading())
        return;
    loadTimer->stop();
    finishLoading();
}

// The pointer leads into the row's widget, so it must not be used after that row has been removed.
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
        // Takes every video of the record, not just the first. Without a record the loop runs over
        // an empty container, and no signal is sent.
        for (const auto &video : info ? info->videos : decltype(info->videos)())
            paths << video.path;
        if (!paths.isEmpty())
            emit exportTrackRequested(paths);
    } else if (action == removeAction) {
        const VcVideoInfo *info = recordOf(contextItem);
        if (!info)
            return;
        // A copy, because info points into the row that removeVideoInfo() is about to take away.
        const VcVideoInfo record = *info;
        removeRecordFile(record);
        list->removeVideoInfo(record);
        contextItem = nullptr;
    } else if (action == removeInvalidFilesAction) {
        // Copies of the records to keep, since clear() takes away the rows they are read from.
        // They are listed again with save false, so their playlist files are not rewritten.
        QList<VcVideoInfo> kept;
        for (int row = 0; row < list->count(); ++row) {
            const VcVideoItemWidget *widget = list->rowWidget(row);
            if (!widget)
                continue;
            const VcVideoInfo &info = widget->videoInfo();
            if (info.allFilesExist())
                kept.append(info);
            else
                removeRecordFile(info);
        }
        list->clear();
        contextItem = nullptr;
        for (VcVideoInfo &info : kept)
            addVideoInfo(info, false);
    } else if (action == clearPlaylistAction) {
        // Through a linked folder the files deleted would be another folder's.
        if (clearPlaylistFolder(VcFileUtils::playlistFolder()) < 0) {
            emit notice(VcLanguage::translate("error_playlist_link"));
            return;
        }
        // Ends the reading before the rows go; otherwise the timer would carry on with the files
        // still in pendingFiles.
        stopLoading();
        list->clear();
        contextItem = nullptr;
    }
}

#include "moc_VcVideoListWidget.cpp"
