/*
 * Logs a reader's first damaged record and leaves the reader failed, so its later reads yield
 * zeros.
 */
#include "foundation/streams/binary_reader.h"

#include "foundation/diagnostics/log_stream.h"

void KvBinaryReader::ReportDamage(std::string_view record) {
    mFailed = true;
    if (mReported) {
        return;
    }
    mReported = true;
    KvLog("KvBinaryReader: damaged ", record, " in [", mSource, "] at offset ", mPos);
}
