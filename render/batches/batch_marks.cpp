/*
 * ClearMarks starts the span with first at mMemberCount and last at 0, so Mark's min and max can
 * close it around marked members.
 */
#include "render/batches/batch_marks.h"

#include <algorithm>

void KvBatchMarks::ClearMarks() {
    mEnabled = 0;
    mFirstMember = mMemberCount;
    mLastMember = 0;
    std::fill(mMarks.begin(), mMarks.end(), uint8_t{0});
}

void KvBatchMarks::Mark(uint32_t member) {
    if (member >= mMarks.size()) {
        return;
    }
    mMarks[member] = 1;
    mEnabled = 1;
    mFirstMember = std::min(mFirstMember, member);
    mLastMember = std::max(mLastMember, member);
}
