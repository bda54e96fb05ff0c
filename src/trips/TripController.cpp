/*
 * Runs folder scans one at a time and passes what they find to the trip list. Trips closed while a
 * scan runs are appended at once; when it finishes, its whole grouping is handed to the list and
 * the next queued folder is started. The list is updated before tripsChanged goes out, so a
 * receiver already reads the new rows.
 */
#include "trips/TripController.h"

#include "trips/TripListWidget.h"
#include "trips/TripScanner.h"

#include <QFileInfo>

TripController::TripController(TripListWidget *list, QObject *parent)
    : QObject(parent), _list(list), _scanner(new TripScanner(this))
{
    connect(_scanner, &TripScanner::tripsClosed, this,
            [this](const QString &folder, const QVector<Trip> &trips) {
                _list->appendTrips(folder, trips);
                emit tripsChanged();
            });
    connect(_scanner, &TripScanner::clipsLeftOut, this, &TripController::clipsLeftOut);
    connect(_scanner, &TripScanner::finished, this,
            [this](const QString &folder, const QVector<Trip> &trips, int clips) {
                _list->setTrips(folder, trips);
                emit tripsChanged();
                emit scanFinished(folder, clips, trips.size());
                startNextScan();
            });
}

TripController::~TripController()
{
    _scanner->cancel();
}

void TripController::addFolder(const QString &folder)
{
    const QString absolute = QFileInfo(folder).absoluteFilePath();
    // A folder that waits or is being scanned is not queued twice; one whose scan has ended can be
    // added again and is scanned anew.
    if (_queued.contains(absolute) || (_scanner->isScanning() && _scanner->folder() == absolute))
        return;
    _queued.append(absolute);
    if (!_scanner->isScanning())
        startNextScan();
}

bool TripController::isScanning() const
{
    return _scanner->isScanning() || !_queued.isEmpty();
}

void TripController::startNextScan()
{
    if (_queued.isEmpty())
        return;
    const QString folder = _queued.takeFirst();
    // Rows of an earlier scan of the folder stay until the new grouping replaces them.
    _scanner->scan(folder);
}

#include "moc_TripController.cpp"
