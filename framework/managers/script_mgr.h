#pragma once

#include <cstdint>

#include "foundation/containers/list.h"
#include "foundation/containers/map.h"
#include "foundation/containers/set.h"
#include "foundation/strings/string.h"
#include "framework/managers/block.h"
#include "framework/managers/manager.h"
#include "framework/managers/script_mgr_interface.h"

// The framework's script manager: it owns one loaded script (its string table and blocks) and
// runs queued blocks as postfix code on an operand stack. Events, actions and value functions
// are the engine's, through the virtual hooks.
class KvScriptMgr : public IKvScriptMgr, public KvManager {
public:
    // Caps of what a script may declare; the bytes left bound every count first.
    static constexpr int32_t kMaxStrings = 65536;
    static constexpr int32_t kMaxBlocks = 65536;
    static constexpr uint32_t kMaxStringLength = 511;
    // Words kept on the operand stack; a push onto a full stack drops the oldest word, since
    // blocks that end early leave their words behind for good.
    static constexpr int32_t kOperandDepth = 256;
    // Block runs in one pass of the queue; a kept block that queues itself would otherwise hold
    // the frame for ever. The rest wait for the next pass.
    static constexpr int32_t kMaxRunsPerPass = 4096;

    // Code item kinds.
    static constexpr int32_t kCode_Integer = 1;
    static constexpr int32_t kCode_Float = 2;
    static constexpr int32_t kCode_Bool = 3;
    static constexpr int32_t kCode_String = 4;
    static constexpr int32_t kCode_Nothing = 5;
    static constexpr int32_t kCode_Action = 6;
    static constexpr int32_t kCode_Function = 7;

    KvScriptMgr();
    ~KvScriptMgr() override;

    int32_t Initialize() override;
    KvManager* AsManager() override { return this; }
    KvManager* GetManager() override { return this; }
    // Frees every block and string and empties the active ids and the run queue; the operand
    // stack and the keep flag stay as they are. Registrations filed elsewhere are the derived
    // manager's to empty first.
    void Reset() override;
    // The game's reset of its managers is not a new script.
    void Reset(uint8_t flag) override { KvManager::Reset(flag); }
    int32_t SetValue(int32_t value) override;
    // Empties the manager, reads the string table and the blocks in file order, and activates
    // block id -1. A damaged stream is logged once and leaves what was read whole before the
    // damage, with nothing activated.
    bool Load(KvBinaryReader& in) override;
    int32_t GetParamCount(int32_t eventType) override;

    virtual void RegisterBlock(Block* block);
    virtual void UnregisterBlock(Block* block);
    // False ends the running block.
    virtual bool ExecuteAction(int32_t action);
    virtual uint32_t EvaluateFunction(int32_t function);
    virtual void BeginBlock(Block* block);
    // Deletes the block unless its code asked to keep it.
    virtual void EndBlock(Block* block);

    void Update() override { RunQueue(); }
    void Terminate() override;
    const char* GetClassName() const override { return "Scripting"; }
    uint16_t GetClassId() const override { return kClassId_KvScriptMgr; }

    void ActivateBlocks(int32_t blockId);
    void DeactivateBlocks(int32_t blockId);
    // Unregisters the block and frees it, or only marks it while it still stands in the queue.
    void DeleteBlock(Block* block);
    void QueueBlock(Block* block);
    // Runs queued blocks until the queue is empty or the pass is full. Does nothing when called
    // from inside a run: the outer loop runs what was queued.
    void RunQueue();
    void PushOperand(uint32_t word);
    // 0 from an empty stack.
    uint32_t PopOperand();
    void SetKeepBlock(bool keep) { mKeepBlock = keep ? 1 : 0; }

    KvList<Block*>& GetBlocks() { return mBlocks; }
    bool IsActive(int32_t blockId) const { return mActiveIds.Contains(blockId); }
    // The text of a string id; false when the script has none.
    bool FindString(int32_t id, KvString& out) const { return mStrings.Lookup(id, out); }
    int32_t GetStringCount() const { return mStrings.GetCount(); }
    const KvMap<int32_t, KvString>& GetStrings() const { return mStrings; }
    int32_t GetQueuedCount() const { return mRunQueue.GetCount(); }
    int32_t GetOperandCount() const { return mOperandCount; }
    int32_t GetValue() const { return mValue; }

protected:
    KvList<Block*> mBlocks;
    KvSet<int32_t> mActiveIds;
    KvMap<int32_t, KvString> mStrings;
    int32_t mValue = 0;
    KvList<Block*> mRunQueue;
    // A ring: the oldest word sits at mOperandBottom.
    uint32_t mOperands[kOperandDepth] = {};
    int32_t mOperandBottom = 0;
    int32_t mOperandCount = 0;
    uint8_t mKeepBlock = 0;

private:
    void FreeBlocks();

    bool mPassLimitLogged = false;
};

// The framework's pointer to the one script manager, or null.
extern KvScriptMgr* gKvScriptMgr;
