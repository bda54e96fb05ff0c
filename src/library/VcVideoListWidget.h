#pragma once

#include "library/VcVideoInfo.h"

#include <QDir>
#include <QList>
#include <QModelIndex>
#include <QUrl>
#include <QWidget>

class QAction;
class QListWidgetItem;
class QMenu;
class QTimer;
class VcListWidget;

// The playlist panel: a row per record, records added from recordings (a file, dropped URLs,
// a folder), one playlist file per record, the playlist read back when the panel is built,
// and a context menu to open a recording's folder, remove a row, drop the rows whose
// recordings are gone, or clear the playlist.
class VcVideoListWidget : public QWidget
{
    Q_OBJECT
public:
    explicit VcVideoListWidget(QWidget *parent);
    ~VcVideoListWidget() override;

    // Lists the record unless one of its paths is not a recording, it has none, or an equal
    // record is listed; saves its playlist file when asked.
    void addVideoInfo(VcVideoInfo &info, bool save);
    void addFile(const QString &path, bool save);
    void addUrl(const QUrl &url, bool save);
    void addUrls(const QList<QUrl> &urls, bool save);
    void addDir(const QString &path, bool save);
    // Adds the folder's recordings (a recording suffix of RecordingFiles.h written all lower
    // or all upper case, as cameras write them) in name order.
    void addDir(const QDir &dir, bool save);
    // Lists the records of the playlist folder's files in file-name order: the first ones at
    // once, the rest in short slices between events (playlistLoaded() when all are listed).
    void loadPlaylist();
    bool isLoading() const;
    // Makes current the first row whose first video has exactly this path.
    void selectVideo(const QString &path);
    // The record after the row whose first video has exactly this path; the empty record
    // when that row is the last or none has it.
    VcVideoInfo nextVideoInfo(const QString &path);
    void retranslate();

    VcListWidget *listWidget() const { return list; }

signals:
    void onDoubleClickVideoInfo(VcVideoInfo &info);
    // Every playlist file has been read (also when there were none, and when loading was cut
    // short by clearing the list).
    void playlistLoaded();
    // Something the user asked for could not be done; translated text for the window.
    void notice(const QString &text);
    // "Export track…" was chosen for a row: the recordings of that row.
    void exportTrackRequested(const QStringList &paths);

protected:
    void resizeEvent(QResizeEvent *event) override;

private slots:
    void onDoubleClickListWidgetItem(QModelIndex index);
    void onListWidgetContentMenuEvent(QListWidgetItem *item);
    void onPopMenuTriggered(QAction *action);

private:
    VcVideoInfo *recordOf(QListWidgetItem *item) const;
    void removeRecordFile(const VcVideoInfo &record);
    // A record with videos that are all recordings, and not listed yet.
    bool isListable(const VcVideoInfo &info) const;
    // At most `most` files; when timed, also no longer than sliceMs.
    void loadPendingFiles(int most, bool timed);
    void onLoadTimer();
    void finishLoading();
    void stopLoading();

    // Files read at once when the panel is built, and the longest slice of reading later.
    static constexpr int firstSliceFiles = 200;
    static constexpr int sliceMs = 15;

    VcListWidget *list;
    QListWidgetItem *contextItem = nullptr;
    QMenu *menu = nullptr;
    QAction *openInExploreAction;
    QAction *removeAction;
    QAction *removeInvalidFilesAction;
    QAction *clearPlaylistAction;
    QTimer *loadTimer;
    QStringList pendingFiles; // playlist files still to read, in name order
    int nextPending = 0;      // index of the next one
    QAction *exportTrackAction = nullptr;
};
