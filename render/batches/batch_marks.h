#pragma once

#include <cstdint>
#include <vector>

// Which members of a batch are visible this frame, and the span they lie in, so a draw walks
// only that span.
struct KvBatchMarks {
    uint32_t mMemberCount = 0;
    uint8_t mEnabled = 0;
    std::vector<uint8_t> mMarks;
    uint32_t mFirstMember = 0;
    uint32_t mLastMember = 0;

    void ClearMarks();
    void Mark(uint32_t member);
};
