#pragma once

#include "library/VcVideoInfo.h"

#include <QHash>
#include <QListWidget>
#include <QSet>

class VcVideoInfoLoadThread;
class VcVideoItemWidget;

// The playlist's list: one row per record, each drawn by a VcVideoItemWidget that holds the
// record, filled in by a background loader created with the first row.
class VcListWidget : public QListWidget
{
    Q_OBJECT
public:
    explicit VcListWidget(QWidget *parent);
    // Stops the loader (after its current packet) and deletes it before the rows go.
    ~VcListWidget() override;

    // Appends a row for a copy of the record and queues it for the loader.
    VcVideoItemWidget *appendVideoInfo(VcVideoInfo &info);
    // The same for several records at once, in order; cheaper than one by one.
    QVector<VcVideoItemWidget *> appendVideoInfos(const QVector<VcVideoInfo> &infos);
    // Removes the row whose record equals info.
    void removeVideoInfo(const VcVideoInfo &info);
    // Whether a row's record equals info; a set lookup, so listing n rows stays linear.
    bool containsVideoInfo(const VcVideoInfo &info) const;
    // Equal records (operator==: the same name, the same paths in any letter case) have
    // equal keys, and only they.
    static QString recordKey(const VcVideoInfo &info);
    // The row widget of a row; null for a row without one.
    VcVideoItemWidget *rowWidget(int row) const;

    // Installs the loader to use instead of the default one; only before the first row.
    // Taken over (deleted with the list).
    void setLoader(VcVideoInfoLoadThread *loader);
    VcVideoInfoLoadThread *videoInfoLoader() const { return loader; }

signals:
    void onContentMenuEvent(QListWidgetItem *item);

protected:
    void focusInEvent(QFocusEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;

private:
    void storeVideoInfo(VcVideoItemWidget *row, const VcVideoInfo &info);
    void withdrawRows(int first, int last);

    VcVideoInfoLoadThread *loader = nullptr;
    // The row widget of each item, for withdrawing work when rows leave: the view forgets
    // its item widgets before the list hears of the removal.
    QHash<QListWidgetItem *, VcVideoItemWidget *> widgets;
    // The same the other way round, for storing a loader's result without a scan.
    QHash<VcVideoItemWidget *, QListWidgetItem *> items;
    // How many listed rows have each record key.
    QHash<QString, int> keys;
};
