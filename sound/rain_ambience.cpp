/*
 * Plays rain in three layers: a surface sound for the kind of ground, one over the listener's head
 * while he is under a roof, and sounds at fixed points, kept only while he is outdoors and near
 * them. SetLevel picks the files and the strength, and Update, given the listener and his
 * surroundings, moves, starts and frees the sounds to suit. The sounds come from the sound manager
 * and go back to it through Release. A level takes effect only once there are points; until then
 * it waits.
 */
#include "sound/rain_ambience.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

constexpr uint16_t kRainNoRoom = 0xFFFF;

} // namespace

OruRainAmbience::OruRainAmbience(IOruSoundMgr& sound) : mSound(sound) {}

OruRainAmbience::~OruRainAmbience() {
    Reset();
}

const char* OruRainAmbience::FileFor(int32_t kind, int32_t level) {
    static constexpr const char* kFiles[6][2] = {
        {"e_rain_grass.wav", "e_rain_grass1.wav"}, {"e_rain_street.wav", "e_rain_street1.wav"},
        {"e_rain_wood.wav", "e_rain_wood1.wav"},   {"e_rain_glass.wav", "e_rain_glass1.wav"},
        {"e_rain_tin2.wav", "e_rain_tin.wav"},     {"e_rain_glass1.wav", "e_rain_water1.wav"},
    };
    if (level < 1 || level > kHighestLevel || kind < kGrass || kind > kWater) {
        return nullptr;
    }
    // Level 1 has its own file; the levels above share the second one, which SetLevel relies on
    // when it goes from 2 to the highest.
    return kFiles[kind - 1][level == 1 ? 0 : 1];
}

int32_t OruRainAmbience::KindOfMaterial(uint32_t material, int32_t fallback) {
    switch (material) {
    case 2:
    case 5:
    case 10:
    case 24:
        return kStreet;
    case 4:
    case 12:
    case 13:
    case 14:
    case 15:
    case 16:
        return kMetal;
    default:
        return fallback;
    }
}

void OruRainAmbience::AddPointByName(const KvVector3& position, const char* name) {
    static constexpr const char* kNames[] = {"street", "wood", "glass", "metal", "water"};
    auto point = std::make_unique<Point>();
    point->mPosition = position;
    for (int32_t i = 0; name && i < 5; ++i) {
        if (std::strstr(name, kNames[i])) {
            // kNames has to keep the order of the kinds from kStreet on, as the index is added to
            // it: water, at 4, gives kStreet + 4. The first name found wins.
            point->mKind = kStreet + i;
            break;
        }
    }
    mPoints.push_back(std::move(point));
}

void OruRainAmbience::AddPointByMaterial(const KvVector3& position, int32_t material) {
    if (material < 1 || material > 26) {
        // 3 is in none of the cases of KindOfMaterial, so an out-of-range material ends as wood.
        material = 3;
    }
    auto point = std::make_unique<Point>();
    point->mPosition = position;
    point->mKind = KindOfMaterial(static_cast<uint32_t>(material), kWood);
    mPoints.push_back(std::move(point));
}

void OruRainAmbience::Release(IOruSoundObject*& sound) {
    if (sound) {
        mSound.ReleaseSound(sound);
        sound = nullptr;
    }
}

// Indoors the rain comes in through what is open. With two openings and, under mFlagA, one
// entrance, 0.2 + 0.2 is cut to 0.3; an opening 4 units away adds (6 - 4) * 0.1 = 0.2, making 0.5.
// With no outdoor side that falls to 0.08; otherwise a base volume of 0.35 gives 0.175.
float OruRainAmbience::SurfaceVolume() const {
    const KvListenerEnvironment& at = mSurroundings;
    if (at.mOutdoor) {
        return mBaseVolume;
    }
    float v = static_cast<float>(at.mOpenOpenings) * 0.1f;
    if (at.mFlagA) {
        v += static_cast<float>(at.mOpenEntrances) * 0.2f;
    }
    v = std::min(v, 0.3f);
    bool capped = false;
    if (at.mNearestOpenSquared < 36.0f) {
        v += (6.0f - std::sqrt(std::max(at.mNearestOpenSquared, 0.0f))) * 0.1f;
        if (v > 0.9f) {
            v = 0.9f;
            capped = true;
        }
    }
    if (!capped && v < 0.1f && at.mRoomOpenings > 0) {
        v = 0.1f;
    }
    if (v > 0.08f && !at.mOutdoorSide) {
        v = 0.08f;
    }
    return v * mBaseVolume;
}

float OruRainAmbience::AroundVolume() const {
    if (mSurroundings.mOutdoor) {
        return 0.0f;
    }
    const float v = mSurroundings.mFlagA && !mSurroundings.mFlagB ? 0.15f : 0.5f;
    return mLevel == kHighestLevel ? v * 1.2f : v;
}

KvVector3 OruRainAmbience::AroundPosition() const {
    return KvVector3(mListener.x, mListener.y, mListener.z + kAroundHeight);
}

// A null file keeps the one the point already has, which is how Update restarts a point; a point
// that never got a file stays silent.
void OruRainAmbience::StartPoint(Point& point, const char* file, int32_t frequency) {
    point.mFrequency = frequency;
    if (file) {
        point.mFile = KvString(file);
    }
    if (!point.mFile.Chars() || !*point.mFile.Chars()) {
        return;
    }
    if (!point.mSound) {
        point.mSound = mSound.CreateSound3D(true);
        if (!point.mSound) {
            return;
        }
    }
    point.mSound->Load(point.mFile.Chars(), 0.0f);
    point.mSound->SetNoiseFlag();
    point.mSound->SetFrequency(point.mFrequency, true);
    point.mSound->SetPosition(point.mPosition, kRainNoRoom);
    point.mSound->Play(0, -1, 0.0f);
}

void OruRainAmbience::RestartSurface(bool fade) {
    // One old surface at most fades out: any still fading from the last change is released before
    // its slot is taken.
    Release(mPreviousSurface);
    if (mSurface) {
        if (!mSurface->IsPlaying() || !fade) {
            Release(mSurface);
        } else {
            mSurface->FadeOut(1.0f);
            mPreviousSurface = mSurface;
            mSurface = nullptr;
        }
    }
    const char* file = FileFor(mKind, mLevel);
    if (!file) {
        return;
    }
    mSurface = mSound.CreateSound3D(false);
    if (!mSurface) {
        return;
    }
    mSurface->Load(file, 0.0f);
    mSurface->SetScale(SurfaceVolume(), true);
    mSurface->SetFrequency(mFrequency, true);
    mSurface->Play(0, -1, 0.0f);
}

void OruRainAmbience::RestartAround() {
    const char* file = FileFor(KindOfMaterial(mSurroundings.mRoofMaterial, kWood), mLevel);
    if (!file || mSurroundings.mOutdoor) {
        Release(mAround);
        return;
    }
    if (!mAround) {
        mAround = mSound.CreateSound3D(true);
        if (!mAround) {
            return;
        }
    }
    mAround->Stop(false);
    mAround->Load(file, 0.0f);
    mAround->SetScale(AroundVolume(), true);
    mAround->SetFrequency(mFrequency, true);
    mAround->SetPosition(AroundPosition(), kRainNoRoom);
    mAround->Play(0, -1, 0.0f);
}

void OruRainAmbience::SetLevel(int32_t level) {
    // With no points the level is only noted; Update calls again once there are some.
    if (mPoints.empty()) {
        mLevel = level;
        mLevelPending = true;
        return;
    }
    const int32_t previous = mLevel;
    mLevel = level;
    if (level < 1 || level > kHighestLevel) {
        StopAll();
        return;
    }
    // Set before the restarts below, which read mFrequency and, through SurfaceVolume,
    // mBaseVolume.
    mFrequency = level == kHighestLevel ? 28000 : kPointFrequency;
    mBaseVolume = level == kHighestLevel ? 0.45f : 0.35f;
    // Both levels use the same files, so the running sounds go on with a new volume and rate. The
    // points need nothing, as they run at kPointFrequency at either level.
    if (previous == 2 && level == kHighestLevel && mSurface) {
        mSurface->SetScale(SurfaceVolume(), true);
        mSurface->SetFrequency(mFrequency, true);
        if (mAround) {
            mAround->SetScale(AroundVolume(), true);
            mAround->SetFrequency(mFrequency, true);
        }
        return;
    }
    RestartSurface(true);
    RestartAround();
    for (const std::unique_ptr<Point>& point : mPoints) {
        StartPoint(*point, FileFor(point->mKind, level), kPointFrequency);
    }
}

// Returns true only when the kind of ground outdoors has changed and the surface was restarted for
// it.
bool OruRainAmbience::Update(const KvVector3& listener, const KvListenerEnvironment& surroundings) {
    if (mLevel == 0) {
        return false;
    }
    if (mLevelPending) {
        if (mPoints.empty()) {
            return false;
        }
        mLevelPending = false;
        SetLevel(mLevel);
        if (mLevel == 0) {
            return false;
        }
    }
    // Read before mSurroundings is replaced, which in turn comes before the volumes are set,
    // because SurfaceVolume and AroundVolume read it.
    const bool wasOutdoor = mSurroundings.mOutdoor != 0;
    mSurroundings = surroundings;
    mListener = listener;
    const bool outdoor = mSurroundings.mOutdoor != 0;
    for (const std::unique_ptr<Point>& point : mPoints) {
        if (outdoor && (point->mPosition - listener).LengthSquared() < kPointRangeSquared) {
            if (!point->mSound) {
                StartPoint(*point, nullptr, point->mFrequency);
            }
        } else {
            Release(point->mSound);
        }
    }
    if (outdoor != wasOutdoor) {
        if (outdoor) {
            Release(mAround);
            if (mSurface) {
                mSurface->SetScale(SurfaceVolume(), true);
            }
        } else {
            RestartAround();
        }
    }
    if (outdoor) {
        const int32_t kind = KindOfMaterial(mSurroundings.mOutdoorEnvironment, kGrass);
        if (kind != mKind) {
            mKind = kind;
            RestartSurface(true);
            return true;
        }
        return false;
    }
    if (mSurface) {
        mSurface->SetScale(SurfaceVolume(), true);
    }
    if (mAround) {
        mAround->SetPosition(AroundPosition(), kRainNoRoom);
        mAround->SetScale(AroundVolume(), true);
        if (!mAround->IsPlaying()) {
            mAround->SetFrequency(mFrequency, true);
            mAround->Play(0, -1, 0.0f);
        }
    }
    return false;
}

// The points and their files stay, so a later SetLevel can start them again; kNone makes the next
// outdoor Update pick the surface anew.
void OruRainAmbience::StopAll() {
    mLevel = 0;
    mKind = kNone;
    mLevelPending = false;
    Release(mSurface);
    Release(mPreviousSurface);
    Release(mAround);
    for (const std::unique_ptr<Point>& point : mPoints) {
        Release(point->mSound);
    }
}

void OruRainAmbience::Reset() {
    // Comes before the points are cleared, since their sounds are released through them.
    StopAll();
    mPoints.clear();
}
