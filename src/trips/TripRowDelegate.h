#pragma once

#include <QStringList>
#include <QStyledItemDelegate>

// Draws a trip row of two lines in the narrow trips panel: the first (when it starts and how
// long it lasted) in the row's font, the second (distance, clips, marks) in the same font
// without bold, each line cut with an ellipsis only where it does not fit. Rows of one line
// (the moments) are drawn as usual. A row with marks (MarksRole) gets a tick for each along
// its bottom edge, at that place of the trip's span.
class TripRowDelegate : public QStyledItemDelegate
{
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    // A QVariantList of places along the trip, 0 (start) to 1 (end), e.g. its card events' times.
    static constexpr int MarksRole = Qt::UserRole + 2;

    void paint(QPainter *painter, const QStyleOptionViewItem &option,
               const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;

    // The lines as drawn in `option.rect` (elided where they do not fit), for paint and tests.
    QStringList shownLines(const QStyleOptionViewItem &option, const QModelIndex &index) const;

private:
    void paintLines(QPainter *painter, const QStyleOptionViewItem &option,
                    const QModelIndex &index) const;
};
