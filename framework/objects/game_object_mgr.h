#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "foundation/containers/array.h"
#include "foundation/memory/memory_pool.h"
#include "framework/managers/manager.h"
#include "framework/messages/game_message_queue.h"
#include "framework/objects/game_object_message_handler.h"

class KvGameMessage;
class KvGameObject;
class KvGameObjectState;

// What the rest of the framework asks of the game object manager.
class IKvGameObjectMgr {
public:
    virtual int32_t Initialize() = 0;
    virtual KvManager* AsManager() = 0;
    // Null for -1 and for an id without record.
    virtual KvGameObject* GetObject(int32_t objectId) const = 0;
    // 0 for -1 and for an id without record.
    virtual uint16_t GetObjectClassId(int32_t objectId) const = 0;
    // A live record that is not marked for deletion.
    virtual bool IsObjectActive(int32_t objectId) const = 0;
    // The lowest free id, now taken; -1 once every id up to the cap is taken.
    virtual int32_t AllocateObjectId() = 0;
    // An owned handler is deleted when its registration ends (or is refused).
    virtual void RegisterObjectHandler(uint16_t messageId, int32_t objectId,
                                       IKvGameObjectMessageHandler* handler, uint8_t owned) = 0;
    virtual void RegisterObjectHandlerUnowned(uint16_t messageId, int32_t objectId,
                                              IKvGameObjectMessageHandler* handler) = 0;
    virtual void UnregisterObjectHandler(uint16_t messageId, int32_t objectId) = 0;
    virtual uint8_t IsReplicating() const = 0;

protected:
    ~IKvGameObjectMgr() = default;
};

extern IKvGameObjectMgr* gKvGameObjectMgr;

// Owns every game object under its object id, creates and deletes them on the messages every
// machine receives alike (69 create, 71 delete after the frame, 76 delete now), routes the
// messages that concern one object to that object's own handler, saves and loads the objects,
// and sends the state updates that keep the other machines' copies in step.
class KvGameObjectMgr : public IKvGameObjectMgr, public KvManager {
public:
    // Ids arrive from other machines and from saved games: the tables never grow past this.
    static constexpr int32_t kMaxObjectId = 65535;
    static constexpr int32_t kUpdateSetCount = 2;
    static constexpr int8_t kNoSlot = -1; // slot 255
    static constexpr int8_t kJournalSlot = 61;
    static constexpr int8_t kLocalGameSlot = 62;

    struct GameObjectRec {
        uint8_t mTracking = 0;
        uint8_t mLive = 0;
        uint8_t mSaved = 0;
        uint8_t mMarked = 0;
        KvGameObject* mObject = nullptr;
        KvGameObjectState* mSnapshot = nullptr;
        uint64_t mUpdateSets[kUpdateSetCount] = {};
        int8_t mBorrowedOwner = kNoSlot;
        GameObjectRec* mNextFree = nullptr;

        void SetUpdateTargets(uint64_t serverMask, uint64_t othersMask, bool server);
        void SetTracking(bool on);
        bool CheckUpdateDue(float now);
        // The message holds one reference for the caller; null when nothing is to be sent.
        KvGameMessage* BuildStateUpdate(int32_t set, uint16_t notDue);
        KvGameMessage* BuildFullState();
        // k = -1 takes the slot out of every set.
        void SetPlayerUpdateSet(int8_t slot, int16_t k);
        void SetOwner(int8_t owner);
        void BorrowOwnership(int8_t slot);
        void RestoreOwnership();
    };

    struct HandlerRec {
        IKvGameObjectMessageHandler* mHandler = nullptr;
        uint8_t mOwned = 0;
        HandlerRec* mNextFree = nullptr;
    };

    KvGameObjectMgr();
    ~KvGameObjectMgr() override;

    // Builds a plain manager and fills gKvGameObjectMgr, only when there is none yet.
    static void Create();
    static void Destroy();

    int32_t Initialize() override;
    KvManager* AsManager() override { return this; }
    KvGameObject* GetObject(int32_t objectId) const override;
    uint16_t GetObjectClassId(int32_t objectId) const override;
    bool IsObjectActive(int32_t objectId) const override;
    int32_t AllocateObjectId() override;
    void RegisterObjectHandler(uint16_t messageId, int32_t objectId, IKvGameObjectMessageHandler* handler,
                               uint8_t owned) override;
    void RegisterObjectHandlerUnowned(uint16_t messageId, int32_t objectId,
                                      IKvGameObjectMessageHandler* handler) override {
        RegisterObjectHandler(messageId, objectId, handler, 0);
    }
    void UnregisterObjectHandler(uint16_t messageId, int32_t objectId) override;
    uint8_t IsReplicating() const override { return mReplicating; }

    // The router of every message id an object registered for.
    void HandleGameObjectMessage(KvGameMessage* message);
    void ForwardToAllObjects(KvGameMessage* message);
    void OnPlayerJoinedGroup(KvGameMessage* message);
    void OnPlayerLeftGroup(KvGameMessage* message);

    uint16_t GetClassId() const override { return kClassId_KvGameObjectMgr; }
    const char* GetClassName() const override { return "Object Manager"; }
    // Deletes what message 71 asked for, then sends the state updates of the frame.
    void Update() override;
    void Reset(uint8_t flag) override;
    void Terminate() override;
    int32_t RegisterBaseHandlers() override;
    void OnGameStateChanged(KvGameMessage* message) override;
    void ProcessMessage(KvGameMessage* message) override;

    void OnCreateGameObject(KvGameMessage* message);
    // The receiving side of a state update (message id 0).
    void OnStateUpdate(KvGameMessage* message);
    // Null when the class has no creator, makes no game object, or the id is out of range;
    // then no record is made.
    KvGameObject* CreateObjectRecord(uint16_t classId, int32_t objectId, int8_t owner);
    void DeleteObjectIfMarked(int32_t objectId);
    void DeleteAllObjects();
    void ClearGameObjectMessageHandlers();

    void UpdateReplicationTargets(bool on);
    void SendStateUpdates();
    void BroadcastFullState();
    void SetPlayerUpdateSetAll(int8_t slot, int16_t k);
    void SetObjectOwner(int32_t objectId, int8_t owner);
    void BorrowOwnershipAll(int8_t slot);
    void RestoreOwnershipAll();

    // The objects' save section. Never throws: a damaged section is logged once, fails the
    // reader and takes nothing (the objects stay as they were before the read).
    void Read(KvBinaryReader& in) override;
    void Write(KvBinaryWriter& out) const override;

    int32_t GetHighestObjectId() const { return mHighestObjectId; }
    int32_t GetTableSize() const { return mObjects.GetCount(); }
    int32_t GetPendingDeletionCount() const { return mDeletionQueue.GetCount(); }
    // Null for an id without record.
    const GameObjectRec* GetRecord(int32_t objectId) const;
    uint64_t GetUpdateSet(int32_t objectId, int32_t set) const;

private:
    // Registered as its own receiver, so a router on an id the manager also hears (23, 69, ...)
    // does not replace the manager's handler of that id.
    class Router final {
    public:
        explicit Router(KvGameObjectMgr* owner) : mOwner(owner) {}
        void Route(KvGameMessage* message) { mOwner->HandleGameObjectMessage(message); }

    private:
        KvGameObjectMgr* mOwner;
    };

    GameObjectRec* Record(int32_t objectId) const;
    bool GrowTablesFor(int32_t objectId);
    void ReleaseRecord(int32_t objectId);
    void FreeHandlerLists();
    void ReleaseHandler(HandlerRec* record);
    int32_t LastIndex() const { return mObjects.GetCount() - 1; }

    KvArray<GameObjectRec*> mObjects{32};
    KvArray<uint8_t> mIdInUse{32};
    std::vector<uint8_t> mRouterRegistered;
    std::vector<std::unique_ptr<KvArray<HandlerRec*>>> mHandlerLists;
    KvGameMessageQueue mDeletionQueue;
    uint8_t mReplicating = 0;
    int32_t mHighestObjectId = -1;
    Router mRouter{this};
    // While a routed handler runs, owned handlers that are unregistered wait here to be deleted.
    int32_t mRouteDepth = 0;
    std::vector<IKvGameObjectMessageHandler*> mDoomedHandlers;
};
