#pragma once

#include <algorithm>
#include <cstdint>
#include <map>
#include <memory>
#include <utility>
#include <vector>

#include "framework/messages/game_message.h"
#include "framework/objects/game_object.h"
#include "framework/objects/game_object_mgr.h"

// A game object manager that records the per-object registrations in order, keeps the objects a
// test puts in it and delivers a message to the handler an object registered for its id, as the
// real manager's router would. Installed as gKvGameObjectMgr for its lifetime.
class TsRecordingObjectMgr final : public IKvGameObjectMgr {
public:
    struct Registration {
        uint16_t mMessageId = 0;
        int32_t mObjectId = -1;
    };

    TsRecordingObjectMgr() : mPrevious(gKvGameObjectMgr) { gKvGameObjectMgr = this; }
    ~TsRecordingObjectMgr() { gKvGameObjectMgr = mPrevious; }
    TsRecordingObjectMgr(const TsRecordingObjectMgr&) = delete;
    TsRecordingObjectMgr& operator=(const TsRecordingObjectMgr&) = delete;

    int32_t Initialize() override { return 0; }
    KvManager* AsManager() override { return nullptr; }
    KvGameObject* GetObject(int32_t objectId) const override {
        if (objectId >= 0 && static_cast<size_t>(objectId) < mTable.size()) {
            return mTable[static_cast<size_t>(objectId)];
        }
        const auto it = mObjects.find(objectId);
        return it == mObjects.end() ? nullptr : it->second;
    }
    uint16_t GetObjectClassId(int32_t objectId) const override {
        const KvGameObject* object = GetObject(objectId);
        return object ? object->GetClassId() : 0;
    }
    bool IsObjectActive(int32_t objectId) const override { return GetObject(objectId) != nullptr; }
    int32_t AllocateObjectId() override { return mNextId++; }
    void RegisterObjectHandler(uint16_t messageId, int32_t objectId, IKvGameObjectMessageHandler* handler,
                               uint8_t owned) override {
        mRegistered.push_back({messageId, objectId});
        std::unique_ptr<IKvGameObjectMessageHandler>& slot = mHandlers[{messageId, objectId}];
        slot.reset(owned ? handler : nullptr);
        mUnowned[{messageId, objectId}] = owned ? nullptr : handler;
    }
    void RegisterObjectHandlerUnowned(uint16_t messageId, int32_t objectId,
                                      IKvGameObjectMessageHandler* handler) override {
        RegisterObjectHandler(messageId, objectId, handler, 0);
    }
    void UnregisterObjectHandler(uint16_t messageId, int32_t objectId) override {
        mUnregistered.push_back({messageId, objectId});
        mHandlers.erase({messageId, objectId});
        mUnowned.erase({messageId, objectId});
    }
    uint8_t IsReplicating() const override { return 0; }

    // The object is the test's; the manager only finds it by id.
    void Add(int32_t objectId, KvGameObject* object) {
        if (objectId >= 0 && objectId < kTableIds) {
            const auto index = static_cast<size_t>(objectId);
            mTable.resize(std::max(mTable.size(), index + 1), nullptr);
            mTable[index] = object;
        } else {
            mObjects[objectId] = object;
        }
    }
    // False when nothing is registered for the message's id and object id.
    bool Deliver(KvGameMessage* message) {
        const std::pair<uint16_t, int32_t> key{message->GetId(), message->GetObjectIdParam()};
        IKvGameObjectMessageHandler* handler = nullptr;
        if (auto it = mHandlers.find(key); it != mHandlers.end() && it->second) {
            handler = it->second.get();
        } else if (auto other = mUnowned.find(key); other != mUnowned.end()) {
            handler = other->second;
        }
        if (!handler) {
            return false;
        }
        handler->Invoke(message);
        return true;
    }

    std::vector<Registration> mRegistered;
    std::vector<Registration> mUnregistered;

private:
    IKvGameObjectMgr* mPrevious;
    // Small ids index a table, as the real manager's do: the AI benchmarks find objects by id
    // many times a frame. Others are kept by id.
    static constexpr int32_t kTableIds = 1 << 16;
    std::vector<KvGameObject*> mTable;
    std::map<int32_t, KvGameObject*> mObjects;
    std::map<std::pair<uint16_t, int32_t>, std::unique_ptr<IKvGameObjectMessageHandler>> mHandlers;
    std::map<std::pair<uint16_t, int32_t>, IKvGameObjectMessageHandler*> mUnowned;
    int32_t mNextId = 0;
};
