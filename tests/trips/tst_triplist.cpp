// The trips panel read at its width in the window (300 pixels) in each of the eight
// languages: long trips keep their date, duration, distance and clip count whole, counts take
// the language's plural forms, and the bar of the trip playing is cut nowhere.
#include "fixtures/TestMain.h"
#include "settings/VcLanguage.h"
#include "trips/CardEvent.h"
#include "trips/TripListWidget.h"
#include "trips/TripRowDelegate.h"

#include <QDir>
#include <QLabel>
#include <QPainter>
#include <QScrollBar>
#include <QTreeWidget>

namespace {

const WallMs kStart = 1710512730000; // 2024-03-15 14:25:30 UTC

Clip clip(Camera camera, ClipKind kind, WallMs start)
{
    Clip c;
    c.path = QString("/card/%1.MP4").arg(start);
    c.name.camera = camera;
    c.name.kind = kind;
    c.start = start;
    c.duration = 60;
    return c;
}

// A trip of `moments` one-minute moments, each with a front and a rear clip, the last of the
// kind given; the figures as a long drive has them.
Trip trip(int moments, ClipKind lastKind, bool parking, int seconds)
{
    Trip t;
    t.start = kStart;
    t.duration = seconds;
    for (int i = 0; i < moments; ++i) {
        const ClipKind kind = i + 1 == moments ? lastKind : ClipKind::Normal;
        Moment m;
        m.start = kStart + i * 60000;
        m.duration = 60;
        m.clips << clip(Camera::Front, kind, m.start) << clip(Camera::Rear, kind, m.start);
        t.moments << m;
    }
    t.clipCount = 2 * moments;
    t.hasDistance = true;
    t.distanceKm = 187.34;
    t.maxKmh = 212;
    t.averageKmh = 138;
    t.hasEvent = lastKind == ClipKind::Event;
    t.hasParking = parking;
    return t;
}

} // namespace

class TestTripList : public QObject
{
    Q_OBJECT

    // What the row shows, line by line, as its delegate draws it.
    static QStringList shown(QTreeWidget *tree, QTreeWidgetItem *item)
    {
        const QModelIndex index =
            item->parent() ? tree->model()->index(
                                 item->parent()->indexOfChild(item), 0,
                                 tree->model()->index(tree->indexOfTopLevelItem(item->parent()), 0))
                           : tree->model()->index(tree->indexOfTopLevelItem(item), 0);
        QStyleOptionViewItem option;
        option.initFrom(tree->viewport());
        option.font = tree->font();
        option.rect = tree->visualRect(index);
        option.widget = tree;
        return static_cast<TripRowDelegate *>(tree->itemDelegate())->shownLines(option, index);
    }

private slots:
    void cleanupTestCase() { VcLanguage::load("none-such-language"); }

    // A card event's time is a mark at its place in the trip's span; events without a time,
    // outside the span or on a trip without a start give none.
    void eventPlaces_data()
    {
        QTest::addColumn<qint64>("tripStart");
        QTest::addColumn<double>("duration");
        QTest::addColumn<QVector<qint64>>("events"); // ms after kStart; kNoStart for none
        QTest::addColumn<QVariantList>("places");
        QTest::newRow("one") << qint64(kStart) << 120.0 << QVector<qint64>{30000}
                             << QVariantList{0.25};
        QTest::newRow("ends and no time")
            << qint64(kStart) << 120.0 << QVector<qint64>{0, 120000, kNoStart}
            << QVariantList{0.0, 1.0};
        QTest::newRow("outside") << qint64(kStart) << 120.0 << QVector<qint64>{-1000, 121000}
                                 << QVariantList{};
        QTest::newRow("no start") << qint64(kNoStart) << 120.0 << QVector<qint64>{30000}
                                  << QVariantList{};
        QTest::newRow("no length") << qint64(kStart) << 0.0 << QVector<qint64>{0} << QVariantList{};
    }
    void eventPlaces()
    {
        QFETCH(qint64, tripStart);
        QFETCH(double, duration);
        QFETCH(QVector<qint64>, events);
        QFETCH(QVariantList, places);
        Trip t = trip(2, ClipKind::Manual, false, 120);
        t.start = tripStart;
        t.duration = duration;
        for (qint64 at : events) {
            CardEvent e;
            e.timestamp = at == kNoStart ? kNoStart : kStart + at;
            t.events << e;
        }
        QCOMPARE(TripListWidget::eventPlaces(t), places);
    }

    // The trip's row carries the mark and its delegate draws it in the chart flag's colour at
    // that place along the row's bottom edge.
    void eventMark_drawnOnTheTripRow()
    {
        TripListWidget list;
        list.resize(300, 400);
        Trip t = trip(2, ClipKind::Manual, false, 120);
        CardEvent e;
        e.timestamp = kStart + 90000; // three quarters in
        t.events << e;
        list.setTrips("/card", {t});
        list.show();
        QTreeWidget *tree = list.tree();
        const QModelIndex index = tree->model()->index(0, 0);
        QStyleOptionViewItem option;
        option.initFrom(tree->viewport());
        option.font = tree->font();
        option.rect = QRect(QPoint(0, 0), tree->visualRect(index).size());
        option.widget = tree;
        QImage image(option.rect.size(), QImage::Format_ARGB32);
        image.fill(Qt::white);
        {
            QPainter painter(&image);
            tree->itemDelegate()->paint(&painter, option, index);
        }
        QVector<int> columns;
        for (int x = 0; x < image.width(); ++x)
            if (image.pixelColor(x, image.height() - 3) == QColor(250, 210, 60))
                columns << x;
        QVERIFY(!columns.isEmpty());
        const int expected = image.width() * 3 / 4;
        QVERIFY2(std::abs(columns.first() - expected) < 8 &&
                     std::abs(columns.last() - expected) < 8,
                 qPrintable(QString("ticks at %1..%2 of %3")
                                .arg(columns.first())
                                .arg(columns.last())
                                .arg(image.width())));
    }

    // The menu of a trip row names the trip (moment -1), of a moment row its moment; nothing
    // for the empty space below the rows.
    void contextMenu_namesTheRowsTripAndMoment()
    {
        TripListWidget list;
        list.resize(300, 400);
        list.setTrips(
            "/card", {trip(2, ClipKind::Normal, false, 120), trip(3, ClipKind::Event, false, 180)});
        list.show();
        QVERIFY(QTest::qWaitForWindowExposed(&list));
        QTreeWidget *tree = list.tree();
        tree->topLevelItem(1)->setExpanded(true);
        QSignalSpy menus(&list, &TripListWidget::menuRequested);
        auto ask = [&](QTreeWidgetItem *item) {
            const QPoint at = item ? tree->visualItemRect(item).center()
                                   : QPoint(10, tree->viewport()->height() - 2);
            emit tree->customContextMenuRequested(at);
        };
        ask(tree->topLevelItem(1));
        ask(tree->topLevelItem(1)->child(2));
        ask(nullptr);
        QCOMPARE(menus.count(), 2);
        QCOMPARE(menus.at(0).at(0).toInt(), 1);
        QCOMPARE(menus.at(0).at(1).toInt(), -1);
        QCOMPARE(menus.at(1).at(0).toInt(), 1);
        QCOMPARE(menus.at(1).at(1).toInt(), 2);
    }

    void readableAtPanelWidth_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("one");    // a trip of one clip
        QTest::addColumn<QString>("plural"); // of 312 clips
        QTest::newRow("english") << "english"
                                 << "1 clip"
                                 << "312 clips";
        QTest::newRow("chinese") << "chinese"
                                 << "1 个片段"
                                 << "312 个片段";
        QTest::newRow("french") << "french"
                                << "1 clip"
                                << "312 clips";
        QTest::newRow("german") << "german"
                                << "1 Clip"
                                << "312 Clips";
        QTest::newRow("italian") << "italian"
                                 << "1 clip"
                                 << "312 clip";
        QTest::newRow("polish") << "polish"
                                << "1 klip"
                                << "312 klipów";
        QTest::newRow("portuguese") << "portuguese"
                                    << "1 clipe"
                                    << "312 clipes";
        QTest::newRow("spanish") << "spanish"
                                 << "1 clip"
                                 << "312 clips";
    }
    void readableAtPanelWidth()
    {
        QFETCH(QString, language);
        QFETCH(QString, one);
        QFETCH(QString, plural);
        VcLanguage::setRoot(DASHCAM_SOURCE_DIR "/language");
        VcLanguage::load(language);

        TripListWidget list;
        list.resize(300, 204);
        list.show();
        QVERIFY(QTest::qWaitForWindowExposed(&list));
        Trip single = trip(1, ClipKind::Parking, true, 60);
        single.clipCount = 1;
        single.moments.first().clips.removeLast();
        list.appendTrips("/card", {trip(156, ClipKind::Event, false, 2 * 3600 + 15 * 60 + 30),
                                   trip(156, ClipKind::Normal, true, 9330), single,
                                   trip(156, ClipKind::Event, true, 9330)});
        QTreeWidget *tree = list.tree();
        for (int i = 0; i < tree->topLevelItemCount(); ++i)
            tree->topLevelItem(i)->setExpanded(true);
        // Laid out now, with the scroll bar the open rows need.
        tree->doItemsLayout();
        QCoreApplication::processEvents();
        QVERIFY(tree->verticalScrollBar()->isVisible());

        // Date, time, duration, distance and clip count whole on every row, the marks too
        // where there is one; only the last of two marks may be cut.
        for (int i = 0; i < tree->topLevelItemCount(); ++i) {
            QTreeWidgetItem *row = tree->topLevelItem(i);
            const QStringList full = row->text(0).split('\n');
            QCOMPARE(full.size(), 2);
            QVERIFY2(full.at(0).startsWith("2024-03-15 14:25:30  "), qPrintable(full.at(0)));
            QVERIFY2(full.at(1).contains(i == 2 ? "  " + one : "  " + plural),
                     qPrintable(full.at(1)));
            const QStringList lines = shown(tree, row);
            QCOMPARE(lines.at(0), full.at(0));
            if (i < 3) {
                QCOMPARE(lines.at(1), full.at(1));
            } else {
                const QString kept = full.at(1).section("  ", 0, 2);
                QVERIFY2(lines.at(1).startsWith(kept), qPrintable(lines.at(1)));
            }
            // Moment rows: time, duration and cameras, and a mark below.
            for (QTreeWidgetItem *moment : {row->child(0), row->child(row->childCount() - 1)})
                QCOMPARE(shown(tree, moment), moment->text(0).split('\n'));
        }

        // The bar of the trip playing: two lines beside the camera layout button, none cut.
        list.markPlaying(0, 0);
        const QStringList bar = list.summaryFull().split('\n');
        QCOMPARE(bar.size(), 2);
        QVERIFY2(bar.at(0).startsWith("2:15:30  116.41 mi"), qPrintable(bar.at(0)));
        QCOMPARE(list.summary()->text(), list.summaryFull());
        QCOMPARE(list.summary()->height(), tree->y());
        QVERIFY(list.summary()->height() >= 2 * list.summary()->fontMetrics().lineSpacing());
        QCOMPARE(tree->y() + tree->height(), 204);

        const QString folder = qEnvironmentVariable("DASHCAM_SCREENSHOTS");
        if (!folder.isEmpty())
            list.grab().save(QDir(folder).filePath("triplist-" + language + ".png"));

        // Nothing playing: the bar is one line again.
        list.clear();
        QCOMPARE(list.summary()->height(), 22);
    }

    void narrowerPanel_cutsWithAnEllipsis()
    {
        VcLanguage::setRoot(DASHCAM_SOURCE_DIR "/language");
        VcLanguage::load("portuguese");
        TripListWidget list;
        list.resize(160, 204);
        list.show();
        QVERIFY(QTest::qWaitForWindowExposed(&list));
        list.appendTrips("/card", {trip(3, ClipKind::Event, true, 180)});
        const QStringList lines = shown(list.tree(), list.tree()->topLevelItem(0));
        QVERIFY2(lines.at(1).endsWith(QChar(0x2026)), qPrintable(lines.at(1)));
        // The tooltip holds what was cut.
        QVERIFY(list.tree()->topLevelItem(0)->toolTip(0).contains("ESTACIONAMENTO"));
        list.markPlaying(0, 0);
        QVERIFY(list.summary()->text().contains(QChar(0x2026)));
        QCOMPARE(list.summary()->toolTip(), list.summaryFull());
    }
};

DASHCAM_TEST_MAIN(TestTripList)
#include "tst_triplist.moc"
