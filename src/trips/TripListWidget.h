#pragma once

#include "trips/Trip.h"

#include <QString>
#include <QVariant>
#include <QVector>
#include <QWidget>

class QLabel;
class QTreeWidget;
class QTreeWidgetItem;

// The trips of the cards added, a row of two lines each (start date and time and duration;
// distance when known, clip count, event and parking marked), opening into a row per moment
// with its cameras; above them a bar with the figures of the trip playing, on two lines. Made
// to be read in the 300 pixels of the side panel: what does not fit is cut with an ellipsis
// and shown whole in the tooltip. GUI thread only.
class TripListWidget : public QWidget
{
    Q_OBJECT
public:
    explicit TripListWidget(QWidget *parent = nullptr);

    // Appends trips of a folder after those already listed for it.
    void appendTrips(const QString &folder, const QVector<Trip> &trips);
    // The folder's whole grouping: rows are rebuilt only where it differs from what is listed.
    void setTrips(const QString &folder, const QVector<Trip> &trips);
    void clear();

    int tripCount() const { return _trips.size(); }
    const Trip &trip(int index) const { return _trips.at(index).trip; }
    // The first trip listed for the folder (as added, absolute); -1 for none.
    int firstTripOf(const QString &folder) const;
    // Every trip listed, in listing order.
    QVector<Trip> trips() const;
    // The trip listed after `index`; -1 at the end.
    int nextTrip(int index) const { return index + 1 < _trips.size() ? index + 1 : -1; }
    // Plays the selected row (Enter); false when none is selected.
    bool activateCurrent();
    // Selects the moment's row and shows the trip's figures above the list.
    void markPlaying(int trip, int moment);
    int playingTrip() const { return _playingTrip; }
    // Row and bar texts again in the language loaded.
    void retranslate();

    QTreeWidget *tree() const { return _tree; }
    // The bar; its text is cut to fit, summaryFull() is what it stands for.
    QLabel *summary() const { return _summary; }
    QString summaryFull() const { return _summaryText; }

    // Row texts, for the rows and for tests.
    static QString tripText(const Trip &trip);
    // A card event's mark: saved or Sentry, the reason in words (as written when not known), the
    // city.
    static QString eventText(const CardEvent &event);
    // Where the trip's card events fall in its span, 0 to 1 (those outside it left out).
    static QVariantList eventPlaces(const Trip &trip);
    static QString momentText(const Moment &moment);
    static QString durationText(double seconds);
    // The trip's duration and distance, then its top and average speed, in miles when asked.
    static QString summaryText(const Trip &trip, bool miles);

signals:
    // A trip row (moment 0) or a moment row was activated.
    void tripActivated(int trip, int moment);
    // The context menu of a trip row (moment -1) or a moment row, at `globalPos`.
    void menuRequested(int trip, int moment, const QPoint &globalPos);

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    struct Entry
    {
        QString folder;
        Trip trip;
    };
    void addRow(int index);
    void setTripTexts(QTreeWidgetItem *row, int index) const;
    void rebuildRows();
    void onActivated(QTreeWidgetItem *item);
    void showSummary();
    void setSummary(const QString &full);
    // Places bar and list: the bar as high as its lines, each line cut to the bar's width.
    void layoutBar();

    QLabel *_summary;
    QString _summaryText;
    QTreeWidget *_tree;
    QVector<Entry> _trips; // in listing order; row i shows _trips[i]
    int _playingTrip = -1;
};
