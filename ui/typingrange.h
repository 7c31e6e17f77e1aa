#pragma once

#include <QtGlobal>

// How a number being typed digit by digit meets its range [min, max].
// While the operator types, a value above the maximum becomes the maximum
// at once, and one below the minimum is kept as typed while more digits can
// still bring it into the range (6 on the way to 600 in 30..9999); only when
// the entry ends is it raised to the minimum.

// Whether appending digits to `value` can still give a number in [min, max].
bool CanStillReachRange(qint64 value, int min, int max);

// The value to hold while typing: `value` itself, the maximum, or, below the
// minimum with no way left into the range, the minimum.
qint64 ClampWhileTyping(qint64 value, int min, int max);

// The value once the entry has ended: clamped into [min, max].
int ClampToRange(qint64 value, int min, int max);
