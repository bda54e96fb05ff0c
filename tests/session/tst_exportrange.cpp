// The range chosen for export, without a window: marks kept on the time line, a mark on the
// wrong side of the other starting the range again, "around" cut at the ends, and one change
// signal per change.
#include "fixtures/TestMain.h"
#include "session/ExportRange.h"

#include <QSignalSpy>
#include <QtTest>

#include <cmath>
#include <limits>

// Drives `ExportRange` through short step strings and compares the resulting range with a table,
// then counts its change signals in a separate test. Qt Test calls `marks` once for each row of
// `marks_data`, and each run starts from a fresh range whose length is set to 40 before `apply`
// plays the steps. The expected ends in the table rest on that 40, so changing it means reworking
// the rows.
class TestExportRange : public QObject
{
    Q_OBJECT

    // Runs "i12 o30 a50,10,10 s5,2 c L40" on `range`: in, out, around (moment, before,
    // after), set (from, to), clear, length.
    static void apply(ExportRange &range, const QString &steps)
    {
        // Skipping empty parts lets the row with no steps run none, and guarantees that `at(0)`
        // has a character to read.
        for (const QString &step : steps.split(' ', Qt::SkipEmptyParts)) {
            const QChar op = step.at(0);
            const QStringList v = step.mid(1).split(',');
            // A missing argument reads as 0, since `value` gives an empty string past the end of
            // the list.
            auto n = [&](int i) {
                return v.value(i) == "nan" ? std::numeric_limits<double>::quiet_NaN()
                                           : v.value(i).toDouble();
            };
            // A letter with no branch here is passed over without failing the test, so a new
            // operation needs its own.
            if (op == 'i')
                range.setIn(n(0));
            else if (op == 'o')
                range.setOut(n(0));
            else if (op == 'a')
                range.setAround(n(0), n(1), n(2));
            else if (op == 's')
                range.set(n(0), n(1));
            else if (op == 'c')
                range.clear();
            else if (op == 'L')
                range.setLength(n(0));
        }
    }

private slots:
    void marks_data()
    {
        QTest::addColumn<QString>("steps");
        QTest::addColumn<bool>("set");
        QTest::addColumn<double>("from");
        QTest::addColumn<double>("to");
        // A trip of two 20 s clips joined at 20 s: 40 s long.
        QTest::newRow("nothing marked: the whole line, but not set") << "" << false << 0.0 << 40.0;
        QTest::newRow("in and out across the join") << "i12 o30" << true << 12.0 << 30.0;
        QTest::newRow("out first, then in") << "o30 i12" << true << 12.0 << 30.0;
        QTest::newRow("in alone: to the end") << "i25" << true << 25.0 << 40.0;
        QTest::newRow("out alone: from the start") << "o8" << true << 0.0 << 8.0;
        // The latest mark wins: the out at 12 stays and the in falls back from 30 to 0.
        QTest::newRow("out before in: the in goes") << "i30 o12" << true << 0.0 << 12.0;
        QTest::newRow("in after out: the out goes") << "o12 i30" << true << 30.0 << 40.0;
        // Equal marks count as the wrong order too, so the out returns to the end of the line.
        QTest::newRow("in on the out: empty, the out goes") << "o12 i12" << true << 12.0 << 40.0;
        QTest::newRow("out past the end: the trip's end, not the next trip's clip")
            << "i35 o55" << true << 35.0 << 40.0;
        QTest::newRow("in before the start") << "i-5 o3" << true << 0.0 << 3.0;
        // A range whose ends meet is not set, even though a mark was given.
        QTest::newRow("in at the very end: nothing to export") << "i40" << false << 40.0 << 40.0;
        QTest::newRow("a drag backwards") << "s30,12" << true << 12.0 << 30.0;
        QTest::newRow("around the middle") << "a20,10,10" << true << 10.0 << 30.0;
        QTest::newRow("around near the start is cut there") << "a4,10,10" << true << 0.0 << 14.0;
        QTest::newRow("around near the end is cut there") << "a37,10,10" << true << 27.0 << 40.0;
        // Negative spans count as 0; taken as they are they would give 23 to 17.
        QTest::newRow("around with negative spans: the moment alone")
            << "a20,-3,-3" << false << 20.0 << 20.0;
        QTest::newRow("not a number changes nothing") << "i12 onan inan" << true << 12.0 << 40.0;
        QTest::newRow("clear") << "i12 o30 c" << false << 0.0 << 40.0;
        QTest::newRow("a shorter line pulls the out back") << "i12 o30 L25" << true << 12.0 << 25.0;
        // Both marks are pulled back to 25, which leaves nothing between them.
        QTest::newRow("a line shorter than the in: empty")
            << "i30 o35 L25" << false << 25.0 << 25.0;
    }
    void marks()
    {
        QFETCH(QString, steps);
        QFETCH(bool, set);
        QFETCH(double, from);
        QFETCH(double, to);
        ExportRange range;
        range.setLength(40);
        apply(range, steps);
        QCOMPARE(range.isSet(), set);
        QCOMPARE(range.from(), from);
        QCOMPARE(range.to(), to);
    }

    void changed_isSignalledOncePerChange_andNotForNothing()
    {
        ExportRange range;
        range.setLength(40);
        // Attached after the first length is given, so the count starts from a range already set
        // up.
        QSignalSpy changed(&range, &ExportRange::changed);
        range.clear(); // nothing to clear
        range.setLength(50);
        QCOMPARE(changed.count(), 0);
        range.setIn(10);
        range.setOut(20);
        // Moves both ends, 10 to 20 becoming 5 to 25, yet signals once.
        range.setAround(15, 10, 10);
        QCOMPARE(changed.count(), 3);
        range.setLength(60); // the marks stand
        QCOMPARE(changed.count(), 3);
        // The out stood at 25, so 22 cuts it, where 60 left it alone.
        range.setLength(22); // the out moves back
        QCOMPARE(changed.count(), 4);
        range.clear();
        QCOMPARE(changed.count(), 5);
        // An infinite length is taken as 0.
        range.setLength(std::numeric_limits<double>::infinity());
        QCOMPARE(range.length(), 0.0);
    }
};

DASHCAM_TEST_MAIN(TestExportRange)
#include "tst_exportrange.moc"
