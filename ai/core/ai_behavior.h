#pragma once

#include <cstdint>
#include <vector>

#include "foundation/maths/vector.h"
#include "foundation/memory/memory_pool.h"
#include "foundation/memory/object.h"
#include "foundation/strings/string.h"

class AIBehavior;
class AIFireTeam;
class AISoldier;
class AIVehicle;
class KvSimLevel;

// The ordered list of behaviours of a unit or of a behaviour: the top one acts. The behaviours
// are the nodes (linked through their own mNext and mPrev) and the stack owns them: whatever it
// removes it releases. Generic containers (type 0) are looked through: only typed behaviours are
// counted, found and popped.
class AIBehaviorStack {
public:
    AIBehaviorStack() = default;
    AIBehaviorStack(const AIBehaviorStack&) = delete;
    AIBehaviorStack& operator=(const AIBehaviorStack&) = delete;
    // A pool moves its records only while their block is made, before any is handed out; the
    // list then goes with the record.
    AIBehaviorStack& operator=(AIBehaviorStack&& other) noexcept;
    virtual ~AIBehaviorStack() { Clear(); }

    // A record from the stack pool of the AI manager, or from the heap while there is none.
    static AIBehaviorStack* Take();
    // Clears the stack and gives it back where it came from.
    static void GiveBack(AIBehaviorStack* stack);
    // The pool that Take draws from; the AI manager sets it for as long as its pool lives.
    static void SetPool(KvMemoryPool<AIBehaviorStack>* pool);
    static KvMemoryPool<AIBehaviorStack>* GetPool();

    // Null is ignored; the stack takes ownership.
    void PushFront(AIBehavior* behavior);
    void PushBack(AIBehavior* behavior);
    void Pop();
    void PopBack();
    void RemoveAt(int32_t position);
    void Clear();
    bool IsEmpty() const { return GetTypedAt(0) == nullptr; }
    AIBehavior* GetTypedAt(int32_t position) const;
    AIBehavior* GetTop() const { return mTop; }
    AIBehavior* GetBottom() const { return mBottom; }

    void UpdateSoldier(AISoldier* soldier);
    void UpdateVehicle(AIVehicle* vehicle);
    void UpdateFireTeam(AIFireTeam* team);

    // The top as an object reference; the behaviours write the rest of the chain.
    virtual void Load(KvBinaryReader& in);
    virtual void Save(KvBinaryWriter& out) const;

    AIBehavior* mTop = nullptr;
    AIBehavior* mBottom = nullptr;
    KvMemoryPool<AIBehaviorStack>* mPool = nullptr;
    AIBehaviorStack* mNextFree = nullptr;

private:
    template <typename Step> void RunTop(Step step);
};

// A unit of work of an AI unit, and the generic container (type 0) that only runs its own
// sub-behaviours. Saved as its sub-stack, then the rest of its chain, then its own fields.
class AIBehavior : public KvObject {
public:
    static constexpr uint16_t kClassId = 105;

    AIBehavior();
    // A non-null stack becomes the sub-stack; the behaviour owns it from then on.
    explicit AIBehavior(AIBehaviorStack* children);
    AIBehavior(const AIBehavior&) = delete;
    AIBehavior& operator=(const AIBehavior&) = delete;
    // For pooled records moved while their block is made: the sub-stacks change places.
    AIBehavior& operator=(AIBehavior&& other) noexcept;
    ~AIBehavior() override;

    uint16_t GetClassId() const override { return kClassId; }
    void Read(KvBinaryReader& in) override;
    void Write(KvBinaryWriter& out) const override;

    virtual bool CanContinue(AIFireTeam* team) {
        (void)team;
        return true;
    }
    // Does nothing here; the typed classes pass it to their sub-behaviours, top to bottom.
    virtual void Notify() {}
    // Clears the sub-stack and the links; pooled classes then take their defaults again.
    virtual void Reset();
    virtual void UpdateFireTeam(AIFireTeam* team, uint8_t* done, AIBehavior** push);
    virtual void UpdateVehicle(AIVehicle* vehicle, uint8_t* done, AIBehavior** push);
    virtual void UpdateSoldier(AISoldier* soldier, uint8_t* done, AIBehavior** push);

    // Called by a class at the end of its own Read: when its fields fell short, the rest of the
    // chain, which nothing owns yet, goes as it would had the base failed.
    void EndRead(KvBinaryReader& in);
    // A container with sub-behaviours takes the priority of its top one.
    int32_t GetPriority();
    int32_t GetType() const { return mType; }
    void NotifyChildren();

    int32_t mType = 0;
    int32_t mPriority = 0;
    AIBehaviorStack* mChildren = nullptr;
    AIBehavior* mNext = nullptr;
    AIBehavior* mPrev = nullptr;
};

// Pooled behaviours go back to the pool they came from; one made without a pool is deleted.
template <typename Self> class AIPooledBehavior : public AIBehavior {
public:
    void Release() override {
        if (!mPool) {
            delete this;
            return;
        }
        Reset();
        mPool->GiveBack(static_cast<Self*>(this));
    }

    KvMemoryPool<Self>* mPool = nullptr;
};

// The shape every behaviour class shares: its class id, type and priority.
template <uint16_t ClassId, int32_t Type, int32_t Priority> class AIBehaviorOf : public AIBehavior {
public:
    static constexpr uint16_t kClassId = ClassId;
    static constexpr int32_t kType = Type;
    AIBehaviorOf() {
        mType = Type;
        mPriority = Priority;
    }
    uint16_t GetClassId() const override { return ClassId; }
    void Notify() override { NotifyChildren(); }
};

template <typename Self, uint16_t ClassId, int32_t Type, int32_t Priority>
class AIPooledBehaviorOf : public AIPooledBehavior<Self> {
public:
    static constexpr uint16_t kClassId = ClassId;
    static constexpr int32_t kType = Type;
    AIPooledBehaviorOf() {
        this->mType = Type;
        this->mPriority = Priority;
    }
    uint16_t GetClassId() const override { return ClassId; }
    void Notify() override { this->NotifyChildren(); }
    void Reset() override {
        AIBehavior::Reset();
        this->mType = Type;
        this->mPriority = Priority;
    }
};

// The four behaviours made most often live in the AI manager's pools; each has its own header.
class LocationBehavior;
class EngageThreatBehavior;
class MoveInFormationBehavior;
class CoverAreaBehavior;

// The fire team's look at a place it learnt of, and its fight, have their own header.
class TeamInvestigationBehavior;

// Following the player has its own header.
class TeamWingmanBehavior;
// Holding, scattering and the team action have their own header.
class TeamHoldBehavior;
class ScatterBehavior;
class TeamDoActionBehavior;

// The vehicle's behaviours and the destroy-target orders have their own headers.
class VehicleEngageThreatBehavior;
class VehicleLocationBehavior;
class DestroyTargetBehavior;
class HumanDestroyTargetBehavior;
class VehicleDestroyTargetBehavior;

// The other behaviour classes, made on the heap. Each keeps its class id and type; their work
// and fields join them as the units that run them are built. The plan steps and the zone and
// escort stand-ins have their own headers.
class RunForCoverBehavior;
class TeamLocationBehavior;
class TeamEngagementBehavior;
class TeamCoverBehavior;
class ProbeBehavior;
class SuppressBehavior;
// The room throws and the door and room orders have their own headers.
class FragRoomBehavior;
class FlashbangRoomBehavior;
class FragLocationBehavior;
class PlaceDemoChargeBehavior;
class AttackStructureBehavior;
class DefendStructureBehavior;
// The open fight and the team's suppression have their own header.
class OpenFightBehavior;
class TeamSuppressBehavior;
class DefendZoneBehavior;
class DefendVehicleBehavior;
class ClearRoomBehavior;
class OpenSpecifiedDoorBehavior;
class TeamHandleOpeningDoorBehavior;
class TeamDirectOrderToFragBehavior;
