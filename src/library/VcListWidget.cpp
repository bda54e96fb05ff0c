#include "library/VcListWidget.h"

#include "library/VcVideoInfoLoadThread.h"
#include "library/VcVideoItemWidget.h"

#include <QContextMenuEvent>
#include <QCursor>
#include <QScrollBar>

namespace {

// Equal records (operator==: the same name, the same paths in any letter case) have equal keys.
QString recordKey(const VcVideoInfo &info)
{
    QString key = info.name;
    for (const VcVideoFile &video : info.videos)
        key += QChar(0x1f) + video.path.toCaseFolded();
    return key;
}

} // namespace

VcListWidget::VcListWidget(QWidget *parent) : QListWidget(parent)
{
    setStyleSheet("QListView::item {border: 1px solid #dddddd; background:#dddddd;}  "
                  "QListView::item:hover {background:#eeeeee;}  "
                  "QListView::item:selected {border: 1px solid #eeeeee; background:#eeeeee;}  "
                  "QListView::item:selected:!active {background:#eeeeee;}  "
                  "QListView::item:selected:active {background:#eeeeee;}");
    // However rows leave (removal, clear), the loader must not work for them any more.
    connect(model(), &QAbstractItemModel::rowsAboutToBeRemoved, this,
            [this](const QModelIndex &, int first, int last) { withdrawRows(first, last); });
    connect(model(), &QAbstractItemModel::modelAboutToBeReset, this, [this] {
        if (loader)
            loader->removeAllItemWidgets();
        widgets.clear();
        items.clear();
        keys.clear();
    });
}

VcListWidget::~VcListWidget()
{
    // The base destructor empties the model later, when this part is gone.
    disconnect(model(), nullptr, this, nullptr);
    if (loader) {
        if (loader->isRunning()) {
            loader->requestStop();
            loader->waitStopped();
        }
        delete loader;
        loader = nullptr;
    }
}

VcVideoItemWidget *VcListWidget::appendVideoInfo(VcVideoInfo &info)
{
    auto *item = new QListWidgetItem(this);
    item->setSizeHint(QSize(width() - verticalScrollBar()->width(), 60));
    auto *widget = new VcVideoItemWidget(this);
    widget->setVideoInfo(info);
    widget->updateContent();
    setItemWidget(item, widget);
    widgets.insert(item, widget);
    items.insert(widget, item);
    ++keys[recordKey(info)];
    if (!loader)
        setLoader(new VcVideoInfoLoadThread(this));
    if (!loader->addItemWidget(widget))
        loader->restart();
    return widget;
}

bool VcListWidget::containsVideoInfo(const VcVideoInfo &info) const
{
    return keys.contains(recordKey(info));
}

void VcListWidget::removeVideoInfo(const VcVideoInfo &info)
{
    if (!containsVideoInfo(info))
        return;
    for (int row = 0; row < count(); ++row) {
        const VcVideoItemWidget *widget = rowWidget(row);
        if (widget && widget->videoInfo() == info) {
            // Deleting the item removes its row; the view releases the row widget.
            delete takeItem(row);
            return;
        }
    }
}

VcVideoItemWidget *VcListWidget::rowWidget(int row) const
{
    return qobject_cast<VcVideoItemWidget *>(itemWidget(item(row)));
}

void VcListWidget::setLoader(VcVideoInfoLoadThread *newLoader)
{
    Q_ASSERT(!loader);
    loader = newLoader;
    connect(loader, &VcVideoInfoLoadThread::onVideoInfoLoaded, this, &VcListWidget::storeVideoInfo);
}

void VcListWidget::focusInEvent(QFocusEvent *)
{
    clearFocus();
}

void VcListWidget::contextMenuEvent(QContextMenuEvent *)
{
    // itemAt() takes viewport coordinates; the list's own would be off by its frame.
    const QPoint position = viewport()->mapFromGlobal(QCursor::pos());
    emit onContentMenuEvent(itemAt(position));
}

void VcListWidget::storeVideoInfo(VcVideoItemWidget *row, const VcVideoInfo &info)
{
    // Only a row still listed takes the result; one removed meanwhile may await deletion.
    QListWidgetItem *listed = items.value(row);
    if (!listed || itemWidget(listed) != row)
        return;
    // The key stays: the loader changes details, never the name or the paths.
    row->setVideoInfo(info);
    row->updateContent();
}

void VcListWidget::withdrawRows(int first, int last)
{
    for (int row = first; row <= last; ++row) {
        VcVideoItemWidget *widget = widgets.take(item(row));
        if (!widget)
            continue;
        items.remove(widget);
        const QString key = recordKey(widget->videoInfo());
        if (--keys[key] <= 0)
            keys.remove(key);
        if (loader)
            loader->removeItemWidget(widget);
    }
}
