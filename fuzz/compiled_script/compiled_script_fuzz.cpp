// A mission's compiled script text. Whatever loads is written back block by block and must load
// again to the same strings and blocks; then every block is queued and the queue run for a few
// frames. The script's own actions run against the interfaces' defaults; numbers past them keep
// blocks, queue them again and switch block ids on and off from the words on the stack. Every
// pass must end.
#include <cstring>
#include <string>
#include <vector>

#include "foundation/streams/binary_reader.h"
#include "foundation/streams/binary_writer.h"
#include "fuzz/fuzz_support.h"
#include "script/oru_script_mgr.h"

namespace {

// Actions that touch what the machine offers them, chosen by the action number.
class FzScriptMgr : public OruScriptMgr {
public:
    bool ExecuteAction(int32_t action) override {
        if (action >= 0 && action < kActionCount) {
            return OruScriptMgr::ExecuteAction(action);
        }
        const uint32_t word = PopOperand();
        switch (static_cast<uint32_t>(action) % 6) {
        case 0:
            SetKeepBlock(true);
            return true;
        case 1:
            ActivateBlocks(static_cast<int32_t>(word));
            return true;
        case 2:
            DeactivateBlocks(static_cast<int32_t>(word));
            return true;
        case 3:
            QueueNth(word);
            RunQueue();
            return true;
        case 4:
            return (word & 1) != 0;
        default:
            return false;
        }
    }
    uint32_t EvaluateFunction(int32_t function) override {
        return static_cast<uint32_t>(function) ^ PopOperand();
    }

    void QueueNth(uint32_t n) {
        if (GetBlocks().GetCount() == 0) {
            return;
        }
        n %= static_cast<uint32_t>(GetBlocks().GetCount());
        for (Block* block : GetBlocks()) {
            if (n-- == 0) {
                QueueBlock(block);
                return;
            }
        }
    }
};

std::vector<uint8_t> WriteBack(FzScriptMgr& script) {
    KvBinaryWriter out;
    out.WriteI32(script.GetStringCount());
    for (const auto& entry : script.GetStrings()) {
        const KvString& text = entry.mValue;
        out.WriteI32(entry.mKey);
        out.WriteU32(text.Length());
        out.WriteBytes(text.Chars() ? text.Chars() : "", text.Length());
    }
    out.WriteI32(script.GetBlocks().GetCount());
    for (Block* block : script.GetBlocks()) {
        block->Write(out);
    }
    return out.Take();
}

bool SameBlocks(FzScriptMgr& a, FzScriptMgr& b) {
    if (a.GetBlocks().GetCount() != b.GetBlocks().GetCount()) {
        return false;
    }
    auto other = b.GetBlocks().Begin();
    for (Block* block : a.GetBlocks()) {
        const Block* copy = *other;
        ++other;
        if (block->mBlockId != copy->mBlockId || block->mEventType != copy->mEventType ||
            std::memcmp(block->mParams, copy->mParams, sizeof block->mParams) != 0 ||
            block->mCode.size() != copy->mCode.size()) {
            return false;
        }
        for (size_t i = 0; i < block->mCode.size(); ++i) {
            if (block->mCode[i].mKind != copy->mCode[i].mKind ||
                block->mCode[i].mValue != copy->mCode[i].mValue) {
                return false;
            }
        }
    }
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FzQuietLog();
    const std::string text(reinterpret_cast<const char*>(data), size);
    FzScriptMgr script;
    const bool loaded = script.LoadCompiledScript(text.c_str());
    FzCheck(loaded == script.IsActive(-1), "a script activates its start blocks exactly when it loads whole");
    if (loaded) {
        const std::vector<uint8_t> bytes = WriteBack(script);
        FzScriptMgr again;
        KvBinaryReader in(bytes.data(), bytes.size(), "written back");
        FzCheck(again.Load(in), "a loaded script written back loads");
        FzCheck(again.GetStringCount() == script.GetStringCount(), "the strings survive the round trip");
        FzCheck(SameBlocks(script, again), "the blocks survive the round trip");
    }
    for (Block* block : script.GetBlocks()) {
        script.QueueBlock(block);
    }
    for (int frame = 0; frame < 3; ++frame) {
        script.RunQueue();
        FzCheck(script.GetOperandCount() <= KvScriptMgr::kOperandDepth, "the operand stack keeps its depth");
    }
    script.Reset();
    FzCheck(script.GetBlocks().GetCount() == 0 && script.GetQueuedCount() == 0, "a reset empties the script");
    FzCheck(script.GetEventData().empty(), "a reset empties the loops' event data");
    return 0;
}
