/*
 * Draws and measures rows by how many newline-separated lines their display text has. A row with
 * fewer than two goes to the base class; a longer one goes to paintLines(), which lets the style
 * draw the row without text and puts the lines from shownLines() on top. Marks come last, over
 * either kind of row. Measuring, eliding and drawing must use the same font for each line, or text
 * is cut or overlaps.
 */
#include "trips/TripRowDelegate.h"

#include <QApplication>
#include <QPainter>

namespace {

// The row's own text: the delegate's option text has its line ends turned into line separators.
QStringList linesOf(const QModelIndex &index)
{
    // An empty text still splits into one empty line, so the count is at least 1.
    return index.data(Qt::DisplayRole).toString().split(QLatin1Char('\n'));
}

QFont secondLineFont(QFont font)
{
    font.setBold(false);
    return font;
}

// The width text may take in a row: the style's text margin on both sides, as the item view
// leaves it for plain rows.
QRect textRect(const QStyleOptionViewItem &option)
{
    const QStyle *style = option.widget ? option.widget->style() : QApplication::style();
    const int margin = style->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, option.widget) + 1;
    return option.rect.adjusted(margin, 0, -margin, 0);
}

} // namespace

QStringList TripRowDelegate::shownLines(const QStyleOptionViewItem &option,
                                        const QModelIndex &index) const
{
    QStyleOptionViewItem opt = option;
    initStyleOption(&opt, index);
    const QStringList lines = linesOf(index);
    const int width = textRect(opt).width();
    QStringList shown;
    for (int i = 0; i < lines.size(); ++i) {
        // Measured in the font the line is drawn in: bold widths could cut the second line too
        // early.
        const QFontMetrics metrics(i == 0 ? opt.font : secondLineFont(opt.font));
        shown << metrics.elidedText(lines.at(i), Qt::ElideRight, width);
    }
    return shown;
}

void TripRowDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option,
                            const QModelIndex &index) const
{
    if (linesOf(index).size() < 2)
        QStyledItemDelegate::paint(painter, option, index);
    else
        paintLines(painter, option, index);
    const QVariantList marks = index.data(MarksRole).toList();
    if (marks.isEmpty())
        return;
    // The speed chart's event flag colour, edged so it shows on a light row too.
    const QRect area = textRect(option);
    painter->save();
    painter->setPen(QColor(120, 90, 0));
    painter->setBrush(QColor(250, 210, 60));
    for (const QVariant &mark : marks) {
        const double place = mark.toDouble();
        // A negated range test, so that NaN, which fails both comparisons, is skipped too.
        if (!(place >= 0 && place <= 1))
            continue;
        // Place 1 falls on the area's last pixel, not one past it: with left 4 and width 101, 0.5
        // gives 54 and 1 gives 104.
        const int x = area.left() + static_cast<int>(place * (area.width() - 1));
        // The outline adds a pixel to the width and the height, so the tick covers x - 2 to x + 2
        // and ends on the row's bottom pixel line.
        painter->drawRect(x - 2, option.rect.bottom() - 5, 4, 5);
    }
    painter->restore();
}

void TripRowDelegate::paintLines(QPainter *painter, const QStyleOptionViewItem &option,
                                 const QModelIndex &index) const
{
    QStyleOptionViewItem opt = option;
    initStyleOption(&opt, index);
    const QStringList lines = shownLines(option, index);
    // Background, selection and focus as for any row; the text is drawn here.
    opt.text.clear();
    const QStyle *style = opt.widget ? opt.widget->style() : QApplication::style();
    style->drawControl(QStyle::CE_ItemViewItem, &opt, painter, opt.widget);

    const QPalette::ColorGroup group = !(opt.state & QStyle::State_Enabled) ? QPalette::Disabled
                                       : (opt.state & QStyle::State_Active) ? QPalette::Normal
                                                                            : QPalette::Inactive;
    painter->save();
    painter->setPen(opt.palette.color(
        group, (opt.state & QStyle::State_Selected) ? QPalette::HighlightedText : QPalette::Text));
    QRect area = textRect(opt);
    // Centres the block of lines: in a row 40 high, two lines of 16 use 32 and start 4 down. Lines
    // taller than the row start at its top instead of above it.
    const int used = QFontMetrics(opt.font).height() +
                     (lines.size() - 1) * QFontMetrics(secondLineFont(opt.font)).height();
    area.setTop(area.top() + std::max(0, (area.height() - used) / 2));
    for (int i = 0; i < lines.size(); ++i) {
        const QFont font = i == 0 ? opt.font : secondLineFont(opt.font);
        painter->setFont(font);
        const int height = QFontMetrics(font).height();
        painter->drawText(QRect(area.left(), area.top(), area.width(), height),
                          Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, lines.at(i));
        area.setTop(area.top() + height);
    }
    painter->restore();
}

QSize TripRowDelegate::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    QSize size = QStyledItemDelegate::sizeHint(option, index);
    QStyleOptionViewItem opt = option;
    initStyleOption(&opt, index);
    const int lines = linesOf(index).size();
    // The base class's height stays the minimum. Two lines of 16 ask for at least 36, which leaves
    // 2 pixels above and below once centred.
    if (lines > 1)
        size.setHeight(std::max(
            size.height(), QFontMetrics(opt.font).height() +
                               (lines - 1) * QFontMetrics(secondLineFont(opt.font)).height() + 4));
    return size;
}

#include "moc_TripRowDelegate.cpp"
