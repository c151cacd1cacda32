#pragma once

#include <cstdint>

#include "foundation/memory/object.h"
#include "foundation/strings/string.h"
#include "framework/managers/runnable.h"
#include "framework/messages/game_message_processor.h"
#include "framework/objects/game_object_message_handler.h"

class IOruSimController;
class KvGameMessage;
class KvGameObjectState;

// Anything that acts in a mission, known to every machine under the same object id. Objects are
// made by class id through the class factory and owned by the game object manager; each class
// answers its own class id, sets itself up from its creation data in Initialize and appends its
// own fields to the object id that Read and Write carry.
//
// Operations that go by a second name: IsInactive (IsLocalPlayerObject), IsActive
// (IsSimulatedHere), OnOwnershipRestored (RestoreHook), OnNameMessage (HandleMessage75).
class KvGameObject : public KvObject, public KvGameMessageProcessor, public KvRunnable {
public:
    static constexpr int8_t kNoOwner = -1; // slot 255
    static constexpr float kDefaultUpdateInterval = 2.0f;

    KvGameObject() : mName("AI") {}
    ~KvGameObject() override = default;

    // The creation data of the creation message; may be null.
    virtual void Initialize(KvObject* data) { (void)data; }
    // The simulation face of an object that has one. The AI asks it for every soldier it sees,
    // several times a frame, where a cross-cast costs a walk of the class tree; and a vehicle,
    // which has the face twice, would cast to nothing.
    virtual IOruSimController* AsSimController() { return nullptr; }
    virtual int32_t GetId() const { return mId; }
    virtual const KvString& GetName() const { return mName; }
    virtual void SetName(const KvString& name) { mName = name; }
    virtual int8_t GetOwner() const { return mOwner; }
    // An object that bears its AI name is renamed after its new id-based default.
    virtual void SetOwner(int8_t slot);
    virtual bool IsOwnedBy(int8_t slot) const { return mOwner == slot; }
    virtual bool IsInactive() const { return mActivationState == 0; }
    // This machine controls the object: it owns it and no connection is running.
    virtual bool IsLocalAuthority() const;
    virtual bool IsActive() const { return mActivationState == 1; }
    virtual bool IsPeriodicUpdate() const { return mPeriodic != 0; }
    // The object's live state, owned by the object; null for an object that is never replicated.
    // (The runnable's GetState, the run state, stays reachable through const objects.)
    virtual KvGameObjectState* GetState() { return nullptr; }
    using KvRunnable::GetState;
    virtual void OnOwnershipRestored() {}
    virtual void SetUpdateInterval(float seconds) { mUpdateInterval = seconds; }
    virtual float GetUpdateInterval() const { return mUpdateInterval; }
    virtual void ScheduleNextUpdate();
    virtual void ResetUpdateTime();
    virtual bool IsUpdateDue(float time) const { return time >= mNextUpdateTime; }
    virtual void SetPeriodicUpdate(bool on);
    // 0 names the object after its owning player on every machine (message 75).
    virtual void SetActivationState(int32_t state);
    virtual void OnNameMessage(KvGameMessage* message);
    virtual void SetId(int32_t id) { mId = id; }
    virtual void SetDefaultName();

    // Only the object's owner and the server speak for an object: false, with a log line, for a
    // state message from anyone else.
    bool IsStateSenderAllowed(const KvGameMessage& message) const;
    // The per-object handler of the class's state message (and the manager's message 0): the
    // object's own state takes the values of an allowed sender.
    void ApplyStateMessage(KvGameMessage* message);

    // Registers OnNameMessage for message 75; classes that serve more messages extend both.
    void RegisterHandlers() override;
    void UnregisterHandlers() override;

    void Update() override {}
    // The object id; classes append their own fields.
    void Read(KvBinaryReader& in) override;
    void Write(KvBinaryWriter& out) const override;

    float GetNextUpdateTime() const { return mNextUpdateTime; }
    int32_t GetActivationState() const { return mActivationState; }

protected:
    // Registers an owned handler of `function` for the message id under this object's id.
    template <typename T>
    void RegisterObjectHandler(uint16_t messageId, T* target, void (T::*function)(KvGameMessage*)) {
        RegisterOwnedObjectHandler(messageId, new KvGameObjectMessageHandler<T>(target, function));
    }
    void UnregisterObjectHandler(uint16_t messageId);
    // For classes that spread their updates about the base's schedule.
    void SetNextUpdateTime(float time) { mNextUpdateTime = time; }
    // The class's state message, applied by ApplyStateMessage.
    void RegisterStateHandler(uint16_t messageId) {
        RegisterObjectHandler<KvGameObject>(messageId, this, &KvGameObject::ApplyStateMessage);
    }

private:
    void RegisterOwnedObjectHandler(uint16_t messageId, IKvGameObjectMessageHandler* handler);

    int32_t mId = -1;
    float mNextUpdateTime = 0.0f;
    float mUpdateInterval = kDefaultUpdateInterval;
    uint8_t mPeriodic = 0;
    int32_t mActivationState = 1;
    int8_t mOwner = kNoOwner;
    KvString mName;
};
