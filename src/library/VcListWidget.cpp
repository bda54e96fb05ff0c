#include "library/VcListWidget.h"

#include "library/VcVideoInfoLoadThread.h"
#include "library/VcVideoItemWidget.h"

#include <QContextMenuEvent>
#include <QCursor>
#include <QPainter>
#include <QScrollBar>
#include <QStyledItemDelegate>

namespace {

// #dddddd, and #eeeeee under the mouse or when selected; nothing else is drawn for a row,
// whose widget shows its texts over it.
class RowBackgroundDelegate : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter *painter, const QStyleOptionViewItem &option,
               const QModelIndex &) const override
    {
        const bool lit = option.state & (QStyle::State_Selected | QStyle::State_MouseOver);
        painter->fillRect(option.rect, lit ? QColor(0xee, 0xee, 0xee) : QColor(0xdd, 0xdd, 0xdd));
    }
};

// Whether the loader found something the record did not hold.
bool detailsDiffer(const VcVideoInfo &before, const VcVideoInfo &after)
{
    if (before.videos.size() != after.videos.size())
        return true;
    for (int i = 0; i < before.videos.size(); ++i) {
        const VcVideoFile &a = before.videos[i], &b = after.videos[i];
        if (a.thumb != b.thumb || a.width != b.width || a.height != b.height || a.fps != b.fps ||
            a.duration != b.duration || a.size != b.size)
            return true;
    }
    return false;
}

} // namespace

VcListWidget::VcListWidget(QWidget *parent) : QListWidget(parent)
{
    // Row backgrounds are painted by the delegate instead of a style sheet, which would make
    // every row widget (thousands in a long playlist) dearer to make and to delete.
    setItemDelegate(new RowBackgroundDelegate(this));
    setMouseTracking(true);
    // Every row is 60 pixels high: the view then lays out thousands of rows without asking
    // each for its size.
    setUniformItemSizes(true);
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
    // Row widgets that are hidden go without each making the others be drawn again, which
    // with thousands of rows would hold Exit for seconds.
    hide();
    if (loader) {
        if (loader->isRunning()) {
            loader->requestStop();
            loader->waitStopped();
        }
        delete loader;
        loader = nullptr;
    }
    // Deleted here, each at once: left to the view, each would be queued for deletion, and
    // every one deleted then searches the whole queue.
    const QList<VcVideoItemWidget *> rows = items.keys();
    widgets.clear();
    items.clear();
    qDeleteAll(rows);
}

VcVideoItemWidget *VcListWidget::appendVideoInfo(VcVideoInfo &info)
{
    QVector<VcVideoInfo> one{info};
    return appendVideoInfos(one).constFirst();
}

QVector<VcVideoItemWidget *> VcListWidget::appendVideoInfos(const QVector<VcVideoInfo> &infos)
{
    QVector<VcVideoItemWidget *> added;
    if (infos.isEmpty())
        return added;
    // One insertion for them all: the view places every row widget again after each
    // insertion, so rows inserted one by one would cost the square of their number.
    const int first = count();
    QStringList labels;
    labels.reserve(infos.size());
    for (int i = 0; i < infos.size(); ++i)
        labels.append(QString());
    insertItems(first, labels);
    const QSize hint(width() - verticalScrollBar()->width(), 60);
    if (!loader)
        setLoader(new VcVideoInfoLoadThread(this));
    bool promised = true;
    for (int i = 0; i < infos.size(); ++i) {
        QListWidgetItem *row = item(first + i);
        row->setSizeHint(hint);
        auto *widget = new VcVideoItemWidget(this);
        widget->setVideoInfo(infos[i]);
        widget->updateContent();
        setItemWidget(row, widget);
        widgets.insert(row, widget);
        items.insert(widget, row);
        ++keys[recordKey(infos[i])];
        if (!loader->addItemWidget(widget))
            promised = false;
        added.append(widget);
    }
    if (!promised)
        loader->restart();
    return added;
}

QString VcListWidget::recordKey(const VcVideoInfo &info)
{
    QString key = info.name;
    for (const VcVideoFile &video : info.videos)
        key += QChar(0x1f) + video.path.toCaseFolded();
    return key;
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
    const bool changed = detailsDiffer(row->videoInfo(), info);
    row->setVideoInfo(info);
    row->updateContent();
    // Kept in the record's playlist file, so the next start shows them without opening the
    // recording again.
    if (changed && !info.sourceFile.isEmpty())
        info.save(info.sourceFile);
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

#include "moc_VcListWidget.cpp"
