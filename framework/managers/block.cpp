/*
 * Loads and saves one script block as a flat record: block id, event type, the event's parameters,
 * the code count, then kind and value for each code item. The parameter count is not stored but
 * asked of the script manager both times, so reading needs the same answer that writing had. An
 * event with 2 parameters and 3 code items takes 4 + 4 + 8 + 4 + 24 = 44 bytes.
 */
#include "framework/managers/block.h"

#include "foundation/streams/binary_reader.h"
#include "foundation/streams/binary_writer.h"
#include "framework/managers/script_mgr_interface.h"

namespace {

constexpr size_t kCodeItemBytes = 8;

// A manager that answers more words than a block holds must not make us write past them.
int32_t ParamCountOf(int32_t eventType) {
    const int32_t count = gIKvScriptMgr ? gIKvScriptMgr->GetParamCount(eventType) : 0;
    return count < 0 ? 0 : (count > Block::kMaxParams ? Block::kMaxParams : count);
}

} // namespace

bool Block::Read(KvBinaryReader& in) {
    mBlockId = in.ReadI32();
    mEventType = in.ReadI32();
    const int32_t params = ParamCountOf(mEventType);
    for (int32_t i = 0; i < params; ++i) {
        mParams[i] = in.ReadI32();
    }
    const int32_t count = in.ReadI32();
    if (!in.Ok()) {
        return false;
    }
    // The sign is tested first because -1 cast to 64 unsigned bits would become a huge count.
    if (count < 0 || !in.CheckCount(static_cast<uint64_t>(count), kCodeItemBytes, kMaxCodeItems)) {
        in.SetFailed();
        return false;
    }
    mCode.resize(static_cast<size_t>(count));
    for (CodeItem& item : mCode) {
        item.mKind = in.ReadI32();
        item.mValue = in.ReadU32();
    }
    return in.Ok();
}

bool Block::Write(KvBinaryWriter& out) const {
    out.WriteI32(mBlockId);
    out.WriteI32(mEventType);
    const int32_t params = ParamCountOf(mEventType);
    for (int32_t i = 0; i < params; ++i) {
        out.WriteI32(mParams[i]);
    }
    out.WriteI32(GetCodeCount());
    for (const CodeItem& item : mCode) {
        out.WriteI32(item.mKind);
        out.WriteU32(item.mValue);
    }
    return true;
}
