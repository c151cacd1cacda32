/*
 * Loads a script's strings and blocks from a binary stream and runs the blocks that were queued.
 * Load fills the tables, ActivateBlocks passes blocks to the registration hook, QueueBlock lines
 * up runs, and Update works through them. mBlocks owns the blocks, while the run queue only
 * borrows them. Each queue entry and the run in progress count in mPendingRuns, and DeleteBlock
 * frees a block only when that count is 0.
 */
#include "framework/managers/script_mgr.h"

#include <cstring>
#include <memory>
#include <string>

#include "foundation/diagnostics/log_stream.h"
#include "foundation/streams/binary_reader.h"

KvScriptMgr* gKvScriptMgr = nullptr;
IKvScriptMgr* gIKvScriptMgr = nullptr;

namespace {

// One flag for the whole process: a run that an action starts from inside a run must not nest,
// whichever manager it reaches.
bool gScriptQueueRunning = false;

// Clears the flag however the pass ends, so that one failed pass does not stop every later one.
class KvQueueGuard {
public:
    KvQueueGuard() { gScriptQueueRunning = true; }
    ~KvQueueGuard() { gScriptQueueRunning = false; }
    KvQueueGuard(const KvQueueGuard&) = delete;
    KvQueueGuard& operator=(const KvQueueGuard&) = delete;
};

// An id and a length come before every string's text, and a block has at least its id, event
// type and code count.
constexpr size_t kMinStringEntryBytes = 8;
constexpr size_t kMinBlockBytes = 12;

std::string ScriptRecordName(const char* what, int32_t index) {
    return std::string("script ") + what + " " + std::to_string(index);
}

} // namespace

// The first manager built takes the pointers. The destructor clears only its own, so destroying a
// second manager leaves the first in place.
KvScriptMgr::KvScriptMgr() {
    if (!gKvScriptMgr) {
        gKvScriptMgr = this;
    }
    if (!gIKvScriptMgr) {
        gIKvScriptMgr = this;
    }
}

KvScriptMgr::~KvScriptMgr() {
    KvScriptMgr::Reset();
    if (gKvScriptMgr == this) {
        gKvScriptMgr = nullptr;
    }
    if (gIKvScriptMgr == this) {
        gIKvScriptMgr = nullptr;
    }
}

int32_t KvScriptMgr::Initialize() {
    return KvManager::Initialize();
}

void KvScriptMgr::FreeBlocks() {
    Block* block = nullptr;
    while (mBlocks.PopFront(block)) {
        delete block;
    }
}

void KvScriptMgr::Reset() {
    mStrings.Clear();
    FreeBlocks();
    mActiveIds.Clear();
    // The entries now point at freed blocks, so they must go before the queue runs again.
    mRunQueue.RemoveAll();
    mPassLimitLogged = false;
}

int32_t KvScriptMgr::SetValue(int32_t value) {
    mValue = value;
    return value;
}

bool KvScriptMgr::Load(KvBinaryReader& in) {
    Reset();
    const int32_t stringCount = in.ReadI32();
    // A count of zero or less skips the check and reads no entries. For 100 strings, at least 800
    // bytes must be left.
    if (!in.Ok() || (stringCount > 0 &&
                     !in.CheckCount(static_cast<uint64_t>(stringCount), kMinStringEntryBytes, kMaxStrings))) {
        in.ReportDamage("script string count");
        return false;
    }
    for (int32_t i = 0; i < stringCount; ++i) {
        const int32_t id = in.ReadI32();
        const uint32_t length = in.ReadU32();
        if (in.Ok() && length > kMaxStringLength) {
            in.SetFailed();
        }
        const uint8_t* bytes = in.Ok() ? in.ReadView(length) : nullptr;
        if (!in.Ok()) {
            in.ReportDamage(ScriptRecordName("string", i));
            return false;
        }
        char text[kMaxStringLength + 1];
        if (length > 0) {
            std::memcpy(text, bytes, length);
        }
        // The longest text, 511 bytes, puts its terminator in the last element, text[511].
        text[length] = '\0';
        // The first text of an id wins.
        mStrings.Insert(id, KvString(text));
    }

    const int32_t blockCount = in.ReadI32();
    if (!in.Ok() ||
        (blockCount > 0 && !in.CheckCount(static_cast<uint64_t>(blockCount), kMinBlockBytes, kMaxBlocks))) {
        in.ReportDamage("script block count");
        return false;
    }
    for (int32_t i = 0; i < blockCount; ++i) {
        auto block = std::make_unique<Block>();
        if (!block->Read(in)) {
            in.ReportDamage(ScriptRecordName("block", i));
            return false;
        }
        if (mBlocks.PushBack(block.get()).IsEnd()) {
            in.ReportDamage(ScriptRecordName("block", i));
            return false;
        }
        // The list owns the block from here; on the failure paths above the unique_ptr still frees
        // it.
        block.release();
    }
    if (!in.Ok()) {
        in.ReportDamage("script");
        return false;
    }
    ActivateBlocks(-1);
    return true;
}

int32_t KvScriptMgr::GetParamCount(int32_t eventType) {
    (void)eventType;
    return 0;
}

void KvScriptMgr::RegisterBlock(Block* block) {
    (void)block;
}

void KvScriptMgr::UnregisterBlock(Block* block) {
    (void)block;
}

// The base's false makes RunQueue leave a block at its first action.
bool KvScriptMgr::ExecuteAction(int32_t action) {
    (void)action;
    return false;
}

uint32_t KvScriptMgr::EvaluateFunction(int32_t function) {
    (void)function;
    return 0;
}

void KvScriptMgr::BeginBlock(Block* block) {
    (void)block;
}

// RunQueue clears the keep flag before the code runs, so a block has to ask again in each run.
void KvScriptMgr::EndBlock(Block* block) {
    if (!mKeepBlock) {
        DeleteBlock(block);
    }
}

void KvScriptMgr::Terminate() {
    if (IsTerminated()) {
        return;
    }
    // This call is virtual, so a derived manager's Reset runs while that manager is still whole.
    Reset();
    KvManager::Terminate();
}

void KvScriptMgr::ActivateBlocks(int32_t blockId) {
    if (mActiveIds.Contains(blockId)) {
        return;
    }
    // Marked before the hooks run, so a hook that activates the same id again returns at once.
    mActiveIds.Insert(blockId);
    for (Block* block : mBlocks) {
        if (block->mBlockId == blockId) {
            RegisterBlock(block);
        }
    }
}

// Runs already queued for these blocks still take place.
void KvScriptMgr::DeactivateBlocks(int32_t blockId) {
    if (!mActiveIds.Contains(blockId)) {
        return;
    }
    mActiveIds.Remove(blockId);
    for (Block* block : mBlocks) {
        if (block->mBlockId == blockId) {
            UnregisterBlock(block);
        }
    }
}

void KvScriptMgr::DeleteBlock(Block* block) {
    if (!block) {
        return;
    }
    // A marked block was unregistered by the call that marked it, so the later call that frees it
    // skips the hook.
    if (!block->mDeleted) {
        UnregisterBlock(block);
    }
    // A block queued twice has a count of 2: the first pop leaves 1 and it stays marked, the
    // second leaves 0 and it is freed.
    if (block->mPendingRuns != 0) {
        block->mDeleted = 1;
        return;
    }
    // Only a block of this script is freed here.
    for (auto it = mBlocks.Begin(); it != mBlocks.End(); ++it) {
        if (*it == block) {
            mBlocks.EraseAt(it);
            delete block;
            return;
        }
    }
}

void KvScriptMgr::QueueBlock(Block* block) {
    if (!block) {
        return;
    }
    // Counts only an entry that was really added; a count without an entry would never return to
    // 0.
    if (!mRunQueue.PushBack(block).IsEnd()) {
        ++block->mPendingRuns;
    }
}

void KvScriptMgr::RunQueue() {
    if (gScriptQueueRunning) {
        return;
    }
    // Made after the check, so a nested call that returns early cannot clear the outer run's flag.
    KvQueueGuard guard;
    int32_t runs = 0;
    while (!mRunQueue.IsEmpty()) {
        // Tested before the pop, so the 4097th entry keeps its place and its count.
        if (runs == kMaxRunsPerPass) {
            if (!mPassLimitLogged) {
                mPassLimitLogged = true;
                KvLog("KvScriptMgr::RunQueue: more than ", kMaxRunsPerPass,
                      " block runs in one pass; the rest wait for the next frame");
            }
            return;
        }
        ++runs;
        Block* block = nullptr;
        mRunQueue.PopFront(block);
        --block->mPendingRuns;
        BeginBlock(block);
        if (block->mDeleted) {
            DeleteBlock(block);
            continue;
        }
        // Cleared after BeginBlock, so a keep request made there has no effect.
        mKeepBlock = 0;
        // An action may delete the block it runs in; the run holds it until its code is left.
        ++block->mPendingRuns;
        for (size_t i = 0; i < block->mCode.size(); ++i) {
            const CodeItem item = block->mCode[i];
            bool stop = false;
            switch (item.mKind) {
            case kCode_Integer:
            case kCode_Float:
            case kCode_Bool:
            case kCode_String:
                PushOperand(item.mValue);
                break;
            case kCode_Action:
                // Operands come before their action: after pushes of 5 and 7, an action that pops
                // gets 7 first.
                stop = !ExecuteAction(static_cast<int32_t>(item.mValue));
                break;
            case kCode_Function:
                PushOperand(EvaluateFunction(static_cast<int32_t>(item.mValue)));
                break;
            default:
                break;
            }
            if (stop || block->mDeleted) {
                break;
            }
        }
        // Dropped before the block is deleted or ended; otherwise DeleteBlock would only mark it
        // and no later run would free it.
        --block->mPendingRuns;
        if (block->mDeleted) {
            DeleteBlock(block);
            continue;
        }
        // Also reached when an action ended the code early. The block may be gone afterwards.
        EndBlock(block);
    }
}

void KvScriptMgr::PushOperand(uint32_t word) {
    if (mOperandCount == kOperandDepth) {
        mOperandBottom = (mOperandBottom + 1) % kOperandDepth;
        --mOperandCount;
    }
    // On a full ring with bottom 0, the bottom moves to 1 and the count to 255, so the word goes
    // to (1 + 255) % 256 = 0, the slot of the dropped word.
    mOperands[(mOperandBottom + mOperandCount) % kOperandDepth] = word;
    ++mOperandCount;
}

// The bottom stays put; only the count shrinks, which exposes the newest word.
uint32_t KvScriptMgr::PopOperand() {
    if (mOperandCount == 0) {
        return 0;
    }
    --mOperandCount;
    return mOperands[(mOperandBottom + mOperandCount) % kOperandDepth];
}
