#pragma once

#include <cstdint>
#include <vector>

class KvBinaryReader;
class KvBinaryWriter;

// One step of a block's postfix code: a kind and its 32-bit value.
struct CodeItem {
    int32_t mKind = 0;
    uint32_t mValue = 0;
};

// One event block of a compiled script. The script manager owns it from its load to its
// deletion; the block holds no reference to the manager.
class Block {
public:
    static constexpr int32_t kMaxParams = 3;
    // A block longer than this is not a script anyone wrote: the load fails.
    static constexpr int32_t kMaxCodeItems = 65536;

    // Reads one block record into this fresh block. The event's parameter count comes from the
    // process's script manager. A codeCount that is negative, above the cap or more than the
    // bytes left fails the reader before anything is sized from it. True when the reader is
    // still good.
    bool Read(KvBinaryReader& in);
    // The same record; true when the writer took it (it always does).
    bool Write(KvBinaryWriter& out) const;

    int32_t GetCodeCount() const { return static_cast<int32_t>(mCode.size()); }

    int32_t mBlockId = 0;
    int32_t mEventType = 0;
    int32_t mParams[kMaxParams] = {};
    std::vector<CodeItem> mCode;
    // Entries of the run queue that point at this block.
    int32_t mPendingRuns = 0;
    // Deleted while still queued: the run loop frees it when its last run comes up.
    uint8_t mDeleted = 0;
};
