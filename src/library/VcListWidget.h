#pragma once

#include "library/VcVideoInfo.h"

#include <QHash>
#include <QListWidget>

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
    // Removes the row whose record equals info.
    void removeVideoInfo(const VcVideoInfo &info);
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
};
