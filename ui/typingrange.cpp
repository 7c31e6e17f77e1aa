/*
 * Works in qint64, so that a value scaled past the int range still compares correctly with the
 * limits.
 */
#include "typingrange.h"

bool CanStillReachRange(qint64 value, int min, int max)
{
    if (value < 0)
        return false;
    // value followed by k more digits covers [value * 10^k, value * 10^k + 10^k - 1].
    for (qint64 scale = 10; scale <= qint64(10) * 1000 * 1000 * 1000; scale *= 10) {
        // For 1 in 30..35, one more digit gives 10..19, too low, and two give at least 100, too
        // high: no way in.
        const qint64 low = value * scale;
        if (low > max)
            return false;
        if (low + scale - 1 >= min)
            return true;
    }
    return false;
}

qint64 ClampWhileTyping(qint64 value, int min, int max)
{
    if (value > max)
        return max;
    if (value < min && !CanStillReachRange(value, min, max))
        return min;
    return value;
}

int ClampToRange(qint64 value, int min, int max)
{
    return int(qBound<qint64>(min, value, max));
}
