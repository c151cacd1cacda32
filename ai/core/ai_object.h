#pragma once

#include <cstdint>

#include "ai/core/ai_behavior.h"
#include "foundation/maths/vector.h"
#include "foundation/strings/string.h"

class KvBinaryReader;
class KvBinaryWriter;
class AISoldier;
class KvSimPortal;
class KvSimRoom;

// The common base of the AI units: a name, a behaviour stack of its own, and the small interface
// through which the manager, the other units and the behaviours drive a unit without knowing its
// class. Its record is the name and then the stack.
class AIObject {
public:
    AIObject() : mBehaviors(AIBehaviorStack::Take()) {}
    AIObject(const AIObject&) = delete;
    AIObject& operator=(const AIObject&) = delete;
    virtual ~AIObject() { AIBehaviorStack::GiveBack(mBehaviors); }

    virtual void Load(KvBinaryReader& in);
    virtual void Save(KvBinaryWriter& out) const;
    virtual void Update() = 0;
    virtual bool IsSoldier() const { return false; }
    virtual bool IsFireTeam() const { return false; }
    virtual bool IsPlatoon() const { return false; }
    virtual bool IsCompany() const { return false; }
    virtual bool IsVehicle() const { return false; }
    virtual int32_t GetTrailCount() const { return 0; }
    virtual const KvVector3& GetTrailPoint(int32_t index) const;
    virtual KvSimRoom* GetTrailRoom(int32_t index) const {
        (void)index;
        return nullptr;
    }
    // Child i of a company, platoon or fire team; null beyond the child count.
    virtual AIObject* GetChild(int32_t index) const {
        (void)index;
        return nullptr;
    }

    const KvString& GetName() const { return mName; }
    void SetName(const KvString& name) { mName = name; }
    AIBehaviorStack* GetBehaviors() const { return mBehaviors; }

    KvString mName;
    AIBehaviorStack* mBehaviors;
};

// True when point lies within halfAngle (radians) of facing, seen from apex with heights ignored;
// a point within 0.1 m of the apex always does. facing must be a unit vector.
bool IsInWatchCone(const KvVector3& point, const KvVector3& apex, const KvVector3& facing, float halfAngle);

// The opening of the soldier's room through which the enemy is to be expected: the one nearest to
// the team's threat nearest to the soldier, or to its last contact without threats. Null when the
// soldier has no room or the room no opening.
KvSimPortal* FindThreatPortal(const AISoldier* soldier);
