#pragma once

#include <cstdint>

#include "foundation/files/file_name.h"
#include "foundation/maths/vector.h"
#include "framework/objects/game_object_state.h"
#include "simulation/oru_sim_controller.h"

inline constexpr uint16_t kClassId_SimManipulatableObject = 173;
inline constexpr uint16_t kClassId_SimManipulatableObjectState = 174;

// A used-once object tells the other machines nothing by snapshot: its use travels as message
// 459, so the state never reports a change.
class SimManipulatableObjectState : public KvGameObjectState {
public:
    static KvObject* CreateObject() { return new SimManipulatableObjectState(); }

    uint16_t GetClassId() const override { return kClassId_SimManipulatableObjectState; }
    void AppendTo(KvGameMessage* message) const override;
    void CopyFrom(const SimManipulatableObjectState& other);

    uint32_t mValueA = 0;
    uint16_t mValueB = 0;
};

// A mission object a soldier uses once (message 459): it then either leaves the world (425) or
// shows its used model and stays, out of the simulation. Whether it was used is saved.
class SimManipulatableObject : public OruSimController {
public:
    static KvObject* CreateObject() { return static_cast<KvGameObject*>(new SimManipulatableObject()); }
    // The tag of the map's model nodes that become such objects.
    static const KvString& NodeTag();

    SimManipulatableObject();
    ~SimManipulatableObject() override;

    uint16_t GetClassId() const override { return kClassId_SimManipulatableObject; }
    bool IsManipulatable() const override { return true; }
    // Used is gone, as far as anyone asks.
    bool IsDead() const override { return mRemoved != 0; }
    KvVector3 GetFacingDirection() override { return mFacing; }
    KvVector3 TransformPartPoint(uint32_t part, const KvVector3& point) override {
        (void)part;
        return point;
    }
    // A quick restart shows both models again and makes the object unused; the model shown stays.
    void ResetForMission() override;

    // Message 346's parameters: name, position, facing, level id, value A, value B, model file,
    // remove when used, used model file, value D, value C. Damaged set-up, an unknown level or a
    // model that does not load keep the object out of the simulation, with a log line.
    void Initialize(KvObject* data) override;
    KvGameObjectState* GetState() override { return &mStates[0]; }
    using KvRunnable::GetState;
    SimManipulatableObjectState* CreateState() const { return new SimManipulatableObjectState(); }
    void ProcessMessage(KvGameMessage* message) override;
    void RegisterHandlers() override;
    void UnregisterHandlers() override;
    // The base form, then values A and B, both file names, the two flags, the facing and the
    // model's position and rotation. A damaged stream changes nothing and fails the reader.
    void Write(KvBinaryWriter& out) const override;
    void Read(KvBinaryReader& in) override;

    // Message 459 from the server; from any other machine it is dropped with a log line.
    void HandleUse(KvGameMessage* message);
    void Use();
    bool InitializeModels(KvSimRoom* room);
    void SwapToUsedModel();
    void SetUpCollision();

    float mValueA = 0.0f;
    int32_t mValueB = 0;
    KvFileName mModelFile{""};
    KvFileName mUsedModelFile{""};
    uint8_t mRemoveWhenUsed = 0;
    IKvNode* mModel = nullptr;
    IKvNode* mUsedModel = nullptr;
    uint8_t mValueC = 1;
    float mValueD = 0.0f;
    KvVector3 mFacing{1.0f, 0.0f, 0.0f};
    uint16_t mLevelId = 0;
    // Start, current and previous.
    SimManipulatableObjectState mStates[3];

private:
    // The current model takes the position and rotation, and the object follows it.
    void Place(const KvVector3& position, const KvQuaternion& rotation);
    void ReadCollisionKinds(IKvNode* model, int32_t absent2D);
    // Out of the simulation with a log line: nothing may reach an object without a level.
    void StayOut(const char* why);
};
