#pragma once

#include <QObject>

// The part of a drive chosen for export: an in and an out mark on one time line (a trip's,
// across its clips, or a single recording's), each kept within [0, length]. Either mark may
// be missing: the range then runs from the start or to the end. A plain model without
// widgets; GUI thread.
class ExportRange : public QObject
{
    Q_OBJECT
public:
    explicit ExportRange(QObject *parent = nullptr);

    // The time line's length in seconds: marks past it are moved back to it. A new time line
    // (another trip or recording) starts with clear().
    void setLength(double seconds);
    double length() const { return _length; }

    // A mark placed after the out mark (or an out mark before the in mark) drops the other
    // one: the range starts again from the mark just placed. Not-a-number is ignored.
    void setIn(double seconds);
    void setOut(double seconds);
    // Both at once, in either order (a drag).
    void set(double from, double to);
    // `before` seconds before `moment` to `after` seconds after it, cut at the time line's
    // ends.
    void setAround(double moment, double before, double after);
    void clear();

    bool hasIn() const { return _hasIn; }
    bool hasOut() const { return _hasOut; }
    // True when a mark is set and the range it makes is not empty.
    bool isSet() const;
    // The range's ends, seconds on the time line (with a mark missing, the start or the end).
    double from() const;
    double to() const;

signals:
    // Any mark moved, was set or cleared, or the length cut the range.
    void changed();

private:
    double clamp(double seconds) const;

    double _length = 0;
    double _in = 0, _out = 0;
    bool _hasIn = false, _hasOut = false;
};
