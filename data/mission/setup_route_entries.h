#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "data/mission/plan_actions.h"
#include "data/mission/setup_entries.h"

// One link of a waypoint: the waypoint it leads to and, once built, the walkable path there.
struct SetupFileWaypointLink {
    int32_t mVaskId = 0;
    std::vector<KvVector3> mPath;
};

// A position of a route, optionally with an action, a text and a plan.
class SetupFileWaypointEntry : public SetupObjectEntry {
public:
    static constexpr int32_t kMaxLinks = 8;

    std::unique_ptr<SetupObjectEntry> Clone() const override;
    // Only "VaskId" of the base: a waypoint has no script id or name in the file.
    bool ReadAttribute(const KvXMLAttribute& attribute) override;
    void WriteAttributes(KvXMLTag& element) const;

    // False, storing nothing, when every link is taken.
    bool AddLink(int32_t target);
    // Ids of the "Links" text, each ended by ";"; text after the last ";" is ignored.
    void ReadLinks(const KvString& text);

    KvVector3 mPos;
    int32_t mLvl = 0;
    int32_t mLinkCount = 0;
    int32_t mAction = 0;
    KvString mText;
    int32_t mTextId = -1;
    SetupFileWaypointLink mLinks[kMaxLinks];
    uint8_t mHasPlan = 0;
    int32_t mPlan = 0;
};

// An ambient sound played at one or more positions. It always has its first point.
class SetupFileSoundEntry : public SetupObjectEntry {
public:
    SetupFileSoundEntry() : mPoints(1) {}

    std::unique_ptr<SetupObjectEntry> Clone() const override;
    bool ReadAttribute(const KvXMLAttribute& attribute) override;
    // Attributes, then one "Point" child per point after the first.
    void WriteElement(KvXMLTag& element) const;
    // Every child is a further point, whatever its name.
    void ReadPoints(const KvXMLTag& element);

    KvFileName mFile;
    float mVolume = 1.0f;
    float mMinPeriod = 0.0f;
    float mMaxPeriod = 0.0f;
    float mHeight = 0.01f;
    float mSpeed = 1.0f;
    int32_t mMaxPlays = -1;
    uint8_t mDisableProp = 0;
    uint8_t mIs3D = 1;
    uint8_t mGrounded = 0;
    int32_t mType = 0;
    std::vector<SetupFilePoint> mPoints;
};

struct SetupFileDefaultPlanPoint {
    KvVector3 mPos;
    int32_t mLvl = 0;
    KvString mAssociatedObjective;
    int32_t mScriptId = -1;
};

// Positions a side falls back on, each optionally tied to an objective.
class SetupFileDefaultPlanEntry : public SetupObjectEntry {
public:
    std::unique_ptr<SetupObjectEntry> Clone() const override;
    // Attributes in order; "VaskId" sets the id and reads the children as points, once per
    // "VaskId" met.
    void ReadElement(const KvXMLTag& element);
    void WriteElement(KvXMLTag& element) const;

    std::vector<SetupFileDefaultPlanPoint> mPoints;

private:
    void ReadPoints(const KvXMLTag& element);
};
