/*
 * Keeps two optional marks inside a time line and reports changes with changed(). Values go
 * through clamp(), which needs a finite `_length` of at least 0; setLength() turns anything else
 * into 0. A dropped mark keeps its old number, so readers must go by the flags, as from() and to()
 * do.
 */
#include "session/ExportRange.h"

#include <algorithm>
#include <cmath>

ExportRange::ExportRange(QObject *parent) : QObject(parent) {}

double ExportRange::clamp(double seconds) const
{
    return std::clamp(seconds, 0.0, _length);
}

void ExportRange::setLength(double seconds)
{
    if (!std::isfinite(seconds) || seconds < 0)
        seconds = 0;
    if (seconds == _length)
        return;
    _length = seconds;
    const double in = _in, out = _out;
    _in = clamp(_in);
    _out = clamp(_out);
    if ((_hasIn && in != _in) || (_hasOut && out != _out))
        emit changed();
}

void ExportRange::setIn(double seconds)
{
    if (!std::isfinite(seconds))
        return;
    _in = clamp(seconds);
    _hasIn = true;
    // Equal marks count as crossed: on a line of 60 with the out mark at 20, setIn(20) drops it
    // and the range becomes 20 to 60.
    if (_hasOut && _out <= _in)
        _hasOut = false;
    emit changed();
}

void ExportRange::setOut(double seconds)
{
    if (!std::isfinite(seconds))
        return;
    _out = clamp(seconds);
    _hasOut = true;
    if (_hasIn && _in >= _out)
        _hasIn = false;
    emit changed();
}

void ExportRange::set(double from, double to)
{
    if (!std::isfinite(from) || !std::isfinite(to))
        return;
    _in = clamp(std::min(from, to));
    _out = clamp(std::max(from, to));
    _hasIn = _hasOut = true;
    emit changed();
}

void ExportRange::setAround(double moment, double before, double after)
{
    // Example: moment 5, 10 before and 10 after, gives 0 to 15.
    if (!std::isfinite(moment) || !std::isfinite(before) || !std::isfinite(after))
        return;
    set(moment - std::max(0.0, before), moment + std::max(0.0, after));
}

void ExportRange::clear()
{
    if (!_hasIn && !_hasOut)
        return;
    _hasIn = _hasOut = false;
    emit changed();
}

bool ExportRange::isSet() const
{
    return (_hasIn || _hasOut) && to() > from();
}

double ExportRange::from() const
{
    return _hasIn ? _in : 0;
}

double ExportRange::to() const
{
    return _hasOut ? _out : _length;
}

#include "moc_ExportRange.cpp"
