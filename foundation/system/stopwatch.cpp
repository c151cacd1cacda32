/*
 * Start stamps both marks and Lap only the second, so laps run from Start.
 */
#include "foundation/system/stopwatch.h"

#include "platform/time/time.h"

uint32_t KvStopwatch::Start() {
    mStart = PlatGetMilliseconds();
    mLastLap = mStart;
    return mStart;
}

uint32_t KvStopwatch::Lap() {
    mLastLap = PlatGetMilliseconds();
    return mLastLap;
}
