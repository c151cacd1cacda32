#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "foundation/maths/vector.h"
#include "foundation/strings/string.h"
#include "framework/interfaces/sound_mgr_interface.h"

// Rain as the listener hears it: a surface sound for the ground he stands on outdoors or the
// roof over him indoors, a patter around him indoors, and the mission's dripping points that
// play while he walks near them outdoors.
class OruRainAmbience {
public:
    enum Kind : int32_t { kNone = 0, kGrass = 1, kStreet, kWood, kGlass, kMetal, kWater };
    static constexpr int32_t kHighestLevel = 3;
    // A point plays while an outdoor listener is closer than this, squared.
    static constexpr float kPointRangeSquared = 900.0f;
    static constexpr float kAroundHeight = 0.75f;
    static constexpr int32_t kPointFrequency = 22050;

    struct Point {
        int32_t mKind = kGrass;
        KvString mFile{""};
        KvVector3 mPosition;
        IOruSoundObject* mSound = nullptr;
        int32_t mFrequency = kPointFrequency;
    };

    explicit OruRainAmbience(IOruSoundMgr& sound);
    ~OruRainAmbience();
    OruRainAmbience(const OruRainAmbience&) = delete;
    OruRainAmbience& operator=(const OruRainAmbience&) = delete;

    // The kind comes from the first of "street", "wood", "glass", "metal", "water" in the name.
    void AddPointByName(const KvVector3& position, const char* name);
    void AddPointByMaterial(const KvVector3& position, int32_t material);
    // 0 or anything past 3 stops the rain.
    void SetLevel(int32_t level);
    // True when an outdoor listener stepped onto another kind of ground.
    bool Update(const KvVector3& listener, const KvListenerEnvironment& surroundings);
    // Where the listener stands, without anything heard changing.
    void SetSurroundings(const KvListenerEnvironment& surroundings) { mSurroundings = surroundings; }
    // Silent, the points kept.
    void StopAll();
    // Silent, the points gone: between missions.
    void Reset();

    static const char* FileFor(int32_t kind, int32_t level);
    static int32_t KindOfMaterial(uint32_t material, int32_t fallback);

    int32_t GetLevel() const { return mLevel; }
    int32_t GetKind() const { return mKind; }
    int32_t GetFrequency() const { return mFrequency; }
    float GetBaseVolume() const { return mBaseVolume; }
    bool IsLevelPending() const { return mLevelPending; }
    IOruSoundObject* GetSurface() const { return mSurface; }
    IOruSoundObject* GetAround() const { return mAround; }
    const std::vector<std::unique_ptr<Point>>& GetPoints() const { return mPoints; }
    float SurfaceVolume() const;
    float AroundVolume() const;

private:
    void Release(IOruSoundObject*& sound);
    void StartPoint(Point& point, const char* file, int32_t frequency);
    void RestartSurface(bool fade);
    void RestartAround();
    KvVector3 AroundPosition() const;

    IOruSoundMgr& mSound;
    int32_t mLevel = 0;
    int32_t mKind = kNone;
    int32_t mFrequency = kPointFrequency;
    float mBaseVolume = 0.35f;
    IOruSoundObject* mSurface = nullptr;
    IOruSoundObject* mPreviousSurface = nullptr;
    IOruSoundObject* mAround = nullptr;
    std::vector<std::unique_ptr<Point>> mPoints;
    KvListenerEnvironment mSurroundings;
    KvVector3 mListener;
    bool mLevelPending = false;
};
