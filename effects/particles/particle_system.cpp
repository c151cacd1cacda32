/*
 * Simulates particles from a controller's value: it ages, moves, removes and emits them and hands
 * the result to a point list, an effect mesh or scene nodes. OnControllerTime picks the update
 * path by the drawable held; a path turns the value into a time step, drops the dead, moves the
 * living, then launches newborns in the slots behind them. Values lie in parallel arrays whose
 * first mLiveCount slots are alive. In trail mode these are undrawn parents, and a second set of
 * arrays, counted by mTrailCount, fills the point list. SetCapacity discards the drawable, so
 * capacity must be set first.
 */
#include "effects/particles/particle_system.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "effects/particles/particle_affectors.h"
#include "foundation/diagnostics/log_stream.h"
#include "foundation/maths/maths.h"
#include "foundation/maths/random.h"
#include "foundation/streams/binary_reader.h"
#include "foundation/streams/binary_writer.h"
#include "render/objects/effect_mesh.h"
#include "render/objects/point_list.h"
#include "render/objects/sub_mesh.h"
#include "scene/objects/node.h"

namespace {

// atan2(1, 1) is a quarter of pi, so eight of them make a full turn.
const float kParticleTwoPi = static_cast<float>(8.0 * std::atan2(1.0, 1.0));
constexpr uint32_t kOpaqueWhite = 0xFFFFFFFFu;

// Draws come from the one global generator, so adding, dropping or reordering a call changes the
// values that later calls get.
float RandomIn(float lo, float hi) {
    return GetGlobalRandom().RangeFloat(lo, hi);
}

KvVector3 Turn(const KvMatrix33& rotation, const KvVector3& v) {
    KvVector3 out;
    return Matrix33TimesVector3(out, rotation, v);
}

// The value after the first occurrence of the key anywhere in the text, up to the line's end;
// null when the key is absent or nothing follows it.
const char* FindParameter(const std::string& text, const char* key) {
    // The match is not tied to the start of a line, so a new key must not be the tail of a longer
    // one: "Red=" would be found inside "colorRed=" and take its value.
    const size_t at = text.find(key);
    if (at == std::string::npos) {
        return nullptr;
    }
    const size_t value = at + std::strlen(key);
    return value < text.size() ? text.c_str() + value : nullptr;
}

// atof and atoi read past the line feed only into the next line's key, which is no number.
float ParameterFloat(const char* value) {
    return static_cast<float>(std::atof(value));
}

} // namespace

// Rotation by an angle in radians about an axis that must have unit length. The sine terms have
// their signs set for row triples: a quarter turn about Z gives (0, 1, 0), (-1, 0, 0), (0, 0, 1).
// At angle 0 the result is the identity for whatever axis is given, which newborn triangles rely
// on.
KvMatrix33 ParticleSpinMatrix(float angle, const KvVector3& a) {
    const float c = std::cos(angle);
    const float s = std::sin(angle);
    const float t = 1.0f - c;
    return KvMatrix33(t * a.x * a.x + c, t * a.x * a.y + s * a.z, t * a.x * a.z - s * a.y,
                      t * a.x * a.y - s * a.z, t * a.y * a.y + c, t * a.y * a.z + s * a.x,
                      t * a.x * a.z + s * a.y, t * a.y * a.z - s * a.x, t * a.z * a.z + c);
}

ParticleSystem::ParticleSystem() {
    mTypeCode = kTypeCode;
}

ParticleSystem::~ParticleSystem() {
    FreeParticles();
    DeleteAffectors();
}

// Deletes the affectors this system owns; those marked mShared belong to someone else and are just
// forgotten. The lists hold no null, because AddForce and AddCollider refuse it and CopyFrom takes
// it out again, so the flag is read without a test.
void ParticleSystem::DeleteAffectors() {
    for (std::vector<ParticleAffector*>* list : {&mForces, &mColliders}) {
        for (ParticleAffector* affector : *list) {
            if (!affector->mShared) {
                delete affector;
            }
        }
        list->clear();
    }
}

// An affector without mShared becomes this system's to delete, so it must not be added twice or to
// a second system.
void ParticleSystem::AddForce(ParticleAffector* affector) {
    if (affector) {
        mForces.push_back(affector);
    }
}

void ParticleSystem::AddCollider(ParticleAffector* affector) {
    if (affector) {
        mColliders.push_back(affector);
    }
}

// Empties the arrays and drops the drawable, the models and the spawn records with them. The
// affectors, the settings and mCapacity stay, so whoever calls this must set the capacity again
// before particles can be stored.
void ParticleSystem::FreeParticles() {
    mPointList.reset();
    mEffectMesh.reset();
    mModels.clear();
    mSpawnRecords.clear();
    for (std::vector<KvVector3>* v : {&mPositions, &mVelocities, &mColliderStarts}) {
        v->clear();
    }
    for (std::vector<float>* v : {&mSpinRates, &mAges, &mLives, &mBaseSizes, &mCarried}) {
        v->clear();
    }
    mRotations.clear();
    mTrail = TrailPoints();
    mTrailCapacity = 0;
    mSpawnRecordCount = 0;
    mLiveCount = 0;
    mTrailCount = 0;
}

// Rebuilds the arrays at the new size, with nothing alive. Set mDrawableKind beforehand, since it
// decides whether there are model slots, and in trail mode also the lives and the trail
// multiplier, from which SizeTrail works. A count over the limit becomes 0 instead of being cut to
// the limit.
void ParticleSystem::SetCapacity(uint32_t count) {
    FreeParticles();
    if (count > kMaxCapacity) {
        KvLog("ParticleSystem::SetCapacity: ", count, " particles is more than ", kMaxCapacity,
              "; the system holds none");
        count = 0;
    }
    mCapacity = count;
    for (std::vector<KvVector3>* v : {&mPositions, &mVelocities, &mColliderStarts}) {
        v->assign(count, KvVector3());
    }
    for (std::vector<float>* v : {&mSpinRates, &mAges, &mLives, &mBaseSizes, &mCarried}) {
        v->assign(count, 0.0f);
    }
    mRotations.assign(count, Rotation{});
    mSpawnRecords.resize(count);
    if (mDrawableKind == kKindModel) {
        mModels.resize(count);
    }
    if (IsTrailMode()) {
        SizeTrail();
    }
}

// Stores the direction at unit length and picks two world axes along which Launch scatters it. The
// signed components are compared: (0, 0, 1) takes X and Y, (1, 0, 0) takes Y and Z, and (0, 1, 0)
// or a tie such as (1, 1, 0) takes Z and X.
void ParticleSystem::SetDirection(float x, float y, float z) {
    const KvVector3 raw(x, y, z);
    mLaunchDirection = KvVector3::Scale(FastInvSqrt(KvVector3::Dot(raw, raw)), raw);
    if (z > x && z > y) {
        mJitterAxisU = kVector3UnitX;
        mJitterAxisV = kVector3UnitY;
    } else if (x >= z && x > y) {
        mJitterAxisU = kVector3UnitY;
        mJitterAxisV = kVector3UnitZ;
    } else {
        mJitterAxisU = kVector3UnitZ;
        mJitterAxisV = kVector3UnitX;
    }
}

// A new drawable starts with no particles. The models are released but their slots stay, so
// mModels keeps the size SetCapacity gave it.
void ParticleSystem::AdoptDrawable() {
    for (auto& model : mModels) {
        model.reset();
    }
    mLiveCount = 0;
    mTrailCount = 0;
}

// Takes ownership of the list and lets go of the mesh, as the update paths and EmitterFrame expect
// at most one of the two. Null is accepted and leaves the system without a drawable.
void ParticleSystem::SetPointList(std::unique_ptr<KvPointList> list) {
    mEffectMesh.reset();
    mPointList = std::move(list);
    AdoptDrawable();
    if (mPointList) {
        // A plain pointer back to the owner; it holds because the list is owned here and goes away
        // with the system.
        mPointList->mParent = this;
        mPointList->mGeometryDirty = 0;
        mPointList->SetLiveCount(0);
    }
}

void ParticleSystem::SetEffectMesh(std::unique_ptr<KvEffectMesh> mesh) {
    mPointList.reset();
    mEffectMesh = std::move(mesh);
    AdoptDrawable();
    if (mEffectMesh) {
        mEffectMesh->mParent = this;
        mEffectMesh->mGeometryDirty = 0;
        mEffectMesh->SetLiveCount(0);
    }
}

// Fills one record that RespawnRecords later turns into a particle. The position and direction are
// in the emitter's frame; SpawnFromRecord takes them to the world. mSpawnRecordCount is not raised
// here.
void ParticleSystem::SetSpawnRecord(uint32_t index, const KvVector3& position, const KvVector3& axis,
                                    float angle, const KvVector3& direction, float f1, float f2, float f3,
                                    float f4) {
    if (index >= mSpawnRecords.size()) {
        KvLog("ParticleSystem::SetSpawnRecord: record ", index, " is past the capacity ", mCapacity);
        return;
    }
    ParticleSpawnRecord& record = mSpawnRecords[index];
    record.mPosition = position;
    record.mAxis = axis;
    record.mAngle = angle;
    record.mDirection = direction;
    record.mValues[0] = f1;
    record.mValues[1] = f2;
    record.mValues[2] = f3;
    record.mValues[3] = f4;
    // A rewritten record loses its model, so a model has to be attached after this call.
    record.mModel.reset();
}

// Overrides settings from "key=value" text. A key that is absent leaves its member as it was,
// while a key with no number behind it sets 0, since atof returns 0 for that.
void ParticleSystem::ApplyParameterText(const std::string& text) {
    // A row names either a plain float member through mTime, or a colour member together with one
    // of its channels. The unused pointers are null, and the loop tells the two kinds of row apart
    // by mTime.
    struct FloatKey {
        const char* mKey;
        float ParticleSystem::*mTime;
        KvColor ParticleSystem::*mColor;
        float KvColor::*mChannel;
    };
    static const FloatKey kKeys[] = {
        {"alphaIn=", &ParticleSystem::mAlphaInTime, nullptr, nullptr},
        {"alphaOut=", &ParticleSystem::mAlphaOutTime, nullptr, nullptr},
        {"colorIn=", &ParticleSystem::mColorInTime, nullptr, nullptr},
        {"colorOut=", &ParticleSystem::mColorOutTime, nullptr, nullptr},
        {"colorRed=", nullptr, &ParticleSystem::mMainColor, &KvColor::r},
        {"colorGreen=", nullptr, &ParticleSystem::mMainColor, &KvColor::g},
        {"colorBlue=", nullptr, &ParticleSystem::mMainColor, &KvColor::b},
        {"colorAlpha=", nullptr, &ParticleSystem::mMainColor, &KvColor::a},
        {"colorStartRed=", nullptr, &ParticleSystem::mStartColor, &KvColor::r},
        {"colorStartGreen=", nullptr, &ParticleSystem::mStartColor, &KvColor::g},
        {"colorStartBlue=", nullptr, &ParticleSystem::mStartColor, &KvColor::b},
        {"colorStartAlpha=", nullptr, &ParticleSystem::mStartColor, &KvColor::a},
        {"colorEndRed=", nullptr, &ParticleSystem::mEndColor, &KvColor::r},
        {"colorEndGreen=", nullptr, &ParticleSystem::mEndColor, &KvColor::g},
        {"colorEndBlue=", nullptr, &ParticleSystem::mEndColor, &KvColor::b},
        {"colorEndAlpha=", nullptr, &ParticleSystem::mEndColor, &KvColor::a},
        {"trailMultiplier=", &ParticleSystem::mTrailMultiplier, nullptr, nullptr},
        {"trailDirectionChaos=", &ParticleSystem::mTrailDirectionChaos, nullptr, nullptr},
    };
    for (const FloatKey& key : kKeys) {
        const char* value = FindParameter(text, key.mKey);
        if (!value) {
            continue;
        }
        if (key.mTime) {
            this->*key.mTime = ParameterFloat(value);
        } else {
            (this->*key.mColor).*key.mChannel = ParameterFloat(value);
        }
    }
    if (const char* value = FindParameter(text, "trailInheritParentSpeed=")) {
        // Whatever number is given, the flag is kept as 0 or 1.
        mTrailInheritParentSpeed = std::strtol(value, nullptr, 10) != 0 ? 1 : 0;
    }
}

// Copies the settings, then sizes the arrays, clones the drawable and at last copies the
// affectors. Copying onto itself has to stop at once, because SetCapacity would free the very
// particles and drawable about to be cloned.
void ParticleSystem::CopyFrom(const ParticleSystem& source) {
    if (&source == this) {
        return;
    }
    KvTransformObject::CopyFrom(source);
    mTypeCode = kTypeCode;
    mController.CopyFrom(source.mController);
    mDrawableKind = source.mDrawableKind;
    mEmitterShape = source.mEmitterShape;
    mParameterText = source.mParameterText;
    mColliderInterval = source.mColliderInterval;
    mLastColliderTime = source.mLastColliderTime;
    mBoundsFactor = source.mBoundsFactor;
    mEmitterWidth = source.mEmitterWidth;
    mEmitterHeight = source.mEmitterHeight;
    mReserved1 = source.mReserved1;
    mBaseSpeed = source.mBaseSpeed;
    mSpeedVariation = source.mSpeedVariation;
    mSizeGrowTime = source.mSizeGrowTime;
    mSizeShrinkTime = source.mSizeShrinkTime;
    mAlphaInTime = source.mAlphaInTime;
    mAlphaOutTime = source.mAlphaOutTime;
    mColorInTime = source.mColorInTime;
    mColorOutTime = source.mColorOutTime;
    mMainColor = source.mMainColor;
    mStartColor = source.mStartColor;
    mEndColor = source.mEndColor;
    mBaseLife = source.mBaseLife;
    mLifeVariation = source.mLifeVariation;
    mBaseSize = source.mBaseSize;
    mSizeVariation = source.mSizeVariation;
    mReserved2 = source.mReserved2;
    mEmissionEnabled = source.mEmissionEnabled;
    mFixedSpinAxis = source.mFixedSpinAxis;
    mSpinAxis = source.mSpinAxis;
    mReserved3 = source.mReserved3;
    mLaunchDirection = source.mLaunchDirection;
    mJitterAxisU = source.mJitterAxisU;
    mJitterAxisV = source.mJitterAxisV;
    mJitterEnabled = source.mJitterEnabled;
    mVelocityMode = source.mVelocityMode;
    mPolarAngle = source.mPolarAngle;
    mPolarSpread = source.mPolarSpread;
    mAzimuth = source.mAzimuth;
    mAzimuthSpread = source.mAzimuthSpread;
    mSpinPeriod = source.mSpinPeriod;
    mSpinPeriodVariation = source.mSpinPeriodVariation;
    std::copy(std::begin(source.mReserved456), std::end(source.mReserved456), std::begin(mReserved456));
    mDrawMode = source.mDrawMode;
    mReserved7 = source.mReserved7;
    mTrailMultiplier = source.mTrailMultiplier;
    mTrailDirectionChaos = source.mTrailDirectionChaos;
    mTrailInheritParentSpeed = source.mTrailInheritParentSpeed;
    mWindowStart = source.mWindowStart;
    mWindowEnd = source.mWindowEnd;
    mReserved8 = source.mReserved8;
    mEmissionStart = source.mEmissionStart;
    mEmissionEnd = source.mEmissionEnd;
    mReserved9 = source.mReserved9;
    mTextureName = source.mTextureName;

    // Comes after the settings, because it reads the drawable kind and, for trails, the lives and
    // the multiplier. It comes before the drawable, because it would throw a drawable away.
    SetCapacity(source.mCapacity);
    if (mDrawableKind == kKindPointList && source.mPointList) {
        // SetPointList sets the live count to 0, so a copy with a point list starts empty and
        // emits its own particles; the mesh branch does the same.
        SetPointList(source.mPointList->Clone());
    } else if (mDrawableKind == kKindMesh && source.mEffectMesh) {
        SetEffectMesh(source.mEffectMesh->Clone());
    } else if (mDrawableKind == kKindModel) {
        // Only the source's slots that hold a node become particles of the copy.
        uint32_t live = 0;
        // The copies are packed to the front: with nodes in slots 0 and 2 of the source, they
        // become particles 0 and 1 and mLiveCount is 2. Both bounds are needed, since this
        // capacity may have been cut to 0.
        for (uint32_t i = 0; i < source.mModels.size() && i < mCapacity; ++i) {
            if (!source.mModels[i]) {
                continue;
            }
            mPositions[live] = source.mPositions[i];
            mColliderStarts[live] = source.mColliderStarts[i];
            mRotations[live] = source.mRotations[i];
            mVelocities[live] = source.mVelocities[i];
            mSpinRates[live] = source.mSpinRates[i];
            mAges[live] = source.mAges[i];
            mLives[live] = source.mLives[i];
            mCarried[live] = source.mCarried[i];
            mModels[live] = source.mModels[i]->Clone();
            ++live;
        }
        mLiveCount = live;
    }

    // The old affectors go first, as the loop below appends to the same two lists.
    DeleteAffectors();
    mDeclaredForceCount = source.mDeclaredForceCount;
    mDeclaredColliderCount = source.mDeclaredColliderCount;
    for (const bool colliders : {false, true}) {
        for (ParticleAffector* affector : colliders ? source.mColliders : source.mForces) {
            ParticleAffector* copy = affector;
            // A shared affector is used by both systems through the same pointer; an owned one is
            // duplicated so that each system deletes its own.
            if (!affector->mShared) {
                copy = CopyParticleAffector(*affector, colliders).release();
            }
            (colliders ? mColliders : mForces).push_back(copy);
            // A copy that could not be made leaves null, which must not stay in a list whose
            // entries are used without a test.
            if (!copy) {
                (colliders ? mColliders : mForces).pop_back();
            }
        }
    }
}

// Returns null when reading fails; the half-read system is destroyed on the way out.
std::unique_ptr<KvTransformObject> ParticleSystem::ReadNodeChild(KvBinaryReader& in) {
    auto system = std::make_unique<ParticleSystem>();
    if (!system->Read(in)) {
        return nullptr;
    }
    return system;
}

// Returns null for a child that is not a particle system.
std::unique_ptr<KvTransformObject> ParticleSystem::CopyNodeChild(const KvTransformObject& child) {
    const auto* source = dynamic_cast<const ParticleSystem*>(&child);
    if (!source) {
        return nullptr;
    }
    auto system = std::make_unique<ParticleSystem>();
    system->CopyFrom(*source);
    return system;
}

// Gives the frame particles are born in: the drawable's own world transform when there is one,
// otherwise the system's. The drawable may sit at an offset from the system, so the two can
// differ.
void ParticleSystem::EmitterFrame(KvMatrix33& rotation, KvVector3& position) const {
    const KvTransformObject* frame = mPointList    ? static_cast<const KvTransformObject*>(mPointList.get())
                                     : mEffectMesh ? static_cast<const KvTransformObject*>(mEffectMesh.get())
                                                   : this;
    rotation = frame->mWorldRotation;
    position = frame->mWorldPosition;
}

// Entry point of each step. It deals with the cases that start over or move nothing, then hands
// the controller value to one update path. The paths measure their step from mLastControllerValue
// and store the new value when they finish.
void ParticleSystem::OnControllerTime(float t) {
    const float v = mController.Evaluate(t);
    // The range is the divisor of the time conversions below and in StepTimeOf. The message is
    // logged once per system, as this runs at each controller update.
    if (!(mController.maximum - mController.minimum != 0.0f)) {
        // The phase cannot become time without a range.
        if (!mLoggedEmptyRange) {
            mLoggedEmptyRange = true;
            KvLog("ParticleSystem::OnControllerTime: ", mName, ": the controller's minimum ",
                  mController.minimum, " equals its maximum; the particles do not move");
        }
        return;
    }
    // A restart: there is no earlier value to measure from, so this one is stored, the emission
    // time is cleared and the emitter's frame is recorded. Particles from the spawn records are
    // added to those still alive, and nothing moves until the next value.
    if (mLastControllerValue <= 0.0f || v == 0.0f) {
        mLastControllerValue = v;
        mEmissionAccumulator = 0.0f;
        EmitterFrame(mPreviousEmitterRotation, mPreviousEmitterPosition);
        RespawnRecords();
        return;
    }
    const float d = v - mLastControllerValue;
    // Too small a change to step by. Its share of the time window is kept as emission time: a
    // window of 10 over a controller range of 2 turns a change of 0.0005 into 0.0025.
    if (d > -0.001f && d < 0.001f) {
        mEmissionAccumulator += (mWindowEnd - mWindowStart) * d / (mController.maximum - mController.minimum);
        return;
    }
    // The value ran backwards, as when an animation loops. Taking it as the last value makes this
    // step zero long, so the update path returns before moving anything and motion goes on with
    // the next value.
    if (v < mLastControllerValue) {
        mLastControllerValue = v;
    }
    if (mPointList && IsTrailMode()) {
        // The points must go before the parents. UpdateTrailParents stores the controller value,
        // after which the points would see a step of zero, and points dropped by the parents in
        // this step are already placed and must not be moved again.
        UpdateTrailPoints(v);
        UpdateTrailParents(v);
    } else if (mPointList) {
        UpdatePointParticles(v);
    } else if (mEffectMesh) {
        UpdateMeshParticles(v);
    } else {
        UpdateModelParticles(v);
    }
}

// Converts controller units to time. With a window of 0 to 5 and a controller range of 0 to 1,
// going from 0.5 to 0.75 gives mDt 1.25 and mT 3.75. Returns false for steps under 0.001; mDt is
// set even then, because BeginStep adds it to the emission time, but mT is not.
bool ParticleSystem::StepTimeOf(float value, StepTime& step) const {
    const float span = mController.maximum - mController.minimum;
    step.mDt = (mWindowEnd - mWindowStart) * (value - mLastControllerValue) / span;
    // Written as a negation so that a step that is not a number is refused too.
    if (!(step.mDt >= 0.001f)) {
        return false;
    }
    step.mT = (mWindowEnd - mWindowStart) * value / span;
    return true;
}

// Decides once per step whether colliders act, so that all particles moved in it are treated
// alike, and records the emitter's present frame, which LaunchInWorld uses for this step's births.
void ParticleSystem::BeginPass(StepTime& step) {
    step.mColliderPass = mColliderInterval + mLastColliderTime <= step.mT;
    if (step.mColliderPass) {
        mLastColliderTime = step.mT;
    }
    EmitterFrame(mPreviousEmitterRotation, mPreviousEmitterPosition);
}

// Common start of a step: the time, the collider decision and the removal of the dead. Returns
// false when the step is too short, and the caller then leaves without moving anything.
// UpdatePointParticles passes false for removeDead because its own loop removes them as it goes.
bool ParticleSystem::BeginStep(float value, StepTime& step, bool removeDead) {
    if (!StepTimeOf(value, step)) {
        mEmissionAccumulator += step.mDt;
        return false;
    }
    BeginPass(step);
    if (!removeDead) {
        return true;
    }
    // The particles of trail mode have no point records of their own.
    const bool parents = mPointList && IsTrailMode();
    // A removal puts the last particle into slot i, so i moves on only when the particle there
    // survives; otherwise the one moved in would escape the test. A particle dies when this step
    // would carry it past its life.
    for (uint32_t i = 0; i < mLiveCount;) {
        if (mAges[i] + step.mDt > mLives[i]) {
            parents ? RemoveTrailParent(i) : RemoveParticle(i);
        } else {
            ++i;
        }
    }
    return true;
}

// Advances the angle and wraps it with a single subtraction, which is enough while a step turns by
// less than a full turn: 6.2 plus 0.2 gives 6.4 and wraps to about 0.117. Only the upper end
// wraps; a negative rate lets the angle run below zero.
float ParticleSystem::Spin(uint32_t i, float dt) {
    float& angle = mRotations[i].mAngle;
    angle += dt * mSpinRates[i];
    if (angle > kParticleTwoPi) {
        angle -= kParticleTwoPi;
    }
    return angle;
}

// Works out how many particles are born in this step. The capacity is spread evenly over the
// emission window, and the time since the last birth is matched against that window. The result is
// bounded by the free slots, so callers may write it straight behind mLiveCount without a check of
// their own.
uint32_t ParticleSystem::EmissionCount(const StepTime& step) {
    const float acc = step.mDt + mEmissionAccumulator;
    mTransformUpdated = 0;
    mEmissionAccumulator = acc;
    const float s = mEmissionStart;
    const float e = mEmissionEnd;
    const float w = e - s;
    const float n = static_cast<float>(mCapacity);
    // A window without length emits everything at once; a share is never negative.
    const auto share = [&](float time) -> int64_t {
        if (!(w > 0.0f)) {
            return mCapacity;
        }
        // With capacity 100 and a window of 2, a time of 0.25 gives 12.5 and so 12 births. The
        // value is bounded before the conversion to an integer, which is undefined for a float out
        // of range.
        const float count = std::trunc(time / w * n);
        return count > 0.0f ? static_cast<int64_t>(std::min(count, n)) : 0;
    };
    const float t = step.mT;
    int64_t count = mCarriedCount;
    // Before the window nothing new is due, but the accumulated time keeps growing.
    if (t < s) {
    } else if (acc + s > t) {
        // The accumulated time reaches back past the window's start, so only the part since the
        // start counts. If the step has jumped over the end as well, the whole capacity is due.
        count += t > e ? int64_t{mCapacity} : share(t - s);
    } else if (t < e) {
        // The accumulated time lies wholly inside the window.
        count += share(acc);
    } else if (!(acc + e <= t)) {
        // The window ended within the accumulated time, so the part after the end is taken off:
        // with the end at 2, the time at 2.125 and 0.25 accumulated, 0.125 counts. Later still,
        // nothing is due.
        count += share(acc - (t - e));
    }
    // A point list or mesh may hold fewer records than the capacity, and a birth needs a record to
    // show it. Trail parents are not in the point list, so they are bounded by the capacity alone.
    const uint32_t records = mPointList && !IsTrailMode() ? static_cast<uint32_t>(mPointList->mPoints.size())
                             : mEffectMesh ? static_cast<uint32_t>(mEffectMesh->mTriangles.size())
                                           : mCapacity;
    const uint32_t room = std::min(mCapacity, records);
    const int64_t free = room > mLiveCount ? room - mLiveCount : 0;
    int64_t made = count;
    // Births that find no slot wait for a later step: 12 due with 5 free makes 5 now and carries
    // 7. The carried ones are counted first next time, even outside the window.
    if (count > free) {
        mCarriedCount = static_cast<uint32_t>(std::min<int64_t>(count - free, kMaxCapacity));
        made = free;
    } else {
        mCarriedCount = 0;
    }
    // The time is kept until it is worth a birth. At capacity 100 and a window of 2, a step of
    // 0.0125 gives 0.625 and no birth; the second such step brings it to 1.25 and one birth, after
    // which the count of time starts at 0.
    if (count != 0) {
        mEmissionAccumulator = 0.0f;
    }
    return static_cast<uint32_t>(made);
}

// Gives a velocity of the wanted speed in a random direction. x and y are drawn in statements of
// their own because C++ does not fix the order in which arguments are evaluated; drawn all in the
// call, the components could swap values between compilers.
KvVector3 ParticleSystem::RandomVelocity(float speed) const {
    const float x = 0.5f - RandomIn(0.0f, 1.0f);
    const float y = 0.5f - RandomIn(0.0f, 1.0f);
    const KvVector3 d(x, y, 0.5f - RandomIn(0.0f, 1.0f));
    const float length = FastSqrt(KvVector3::Dot(d, d));
    return length > 0.0f ? KvVector3::Scale(speed / length, d) : kVector3Zero;
}

// The period is the time of one full turn, so a period of 2 gives a rate of pi. The variation only
// lengthens it: 2 with a variation of 0.5 lies between 2 and 3. A period next to zero means no
// turning and avoids the division.
float ParticleSystem::RandomSpinRate() const {
    const float period = mSpinPeriod * (1.0f + RandomIn(0.0f, 1.0f) * mSpinPeriodVariation);
    return period > -0.0001f && period < 0.0001f ? 0.0f : kParticleTwoPi / period;
}

// Starts a particle at angle 0 about the fixed axis or a random one of unit length, as
// ParticleSpinMatrix needs. The components are drawn in fixed order here too.
void ParticleSystem::RandomSpin(Rotation& rotation, float& spinRate) const {
    if (mFixedSpinAxis) {
        rotation.mAxis = mSpinAxis;
    } else {
        const float x = RandomIn(-1.0f, 1.0f);
        const float y = RandomIn(-1.0f, 1.0f);
        const KvVector3 axis(x, y, RandomIn(-1.0f, 1.0f));
        rotation.mAxis = KvVector3::Scale(FastInvSqrt(KvVector3::Dot(axis, axis)), axis);
    }
    rotation.mAngle = 0.0f;
    spinRate = RandomSpinRate();
}

// Fills slot k for a newborn and returns its position, both position and velocity in the emitter's
// frame. The draws are held in named values so that their order stays fixed. The slot does not
// count as alive until the caller raises mLiveCount.
void ParticleSystem::Launch(uint32_t k, float dt, KvVector3& position) {
    const float offset = RandomIn(0.0f, 1.0f) * dt;
    const float speedJitter = RandomIn(-1.0f, 1.0f) * mSpeedVariation;
    const float lifeJitter = RandomIn(-1.0f, 1.0f) * mLifeVariation;
    const float sizeJitter = RandomIn(-1.0f, 1.0f) * mSizeVariation;
    // Births are spread over the step. A particle born 0.3 into a step of 1.0 is already 0.7 old,
    // and the position below is moved on by the same age, so a long step does not release its
    // particles in one clump.
    mAges[k] = dt - offset;
    mLives[k] = mBaseLife + lifeJitter;
    mCarried[k] = 0.0f;
    KvVector3& velocity = mVelocities[k];
    const float speed = mBaseSpeed + speedJitter;
    if (mVelocityMode == kVelocityFalling) {
        // The speed variation is an absolute amount here: speed 10 with variation 2 falls at 8 to
        // 12 along -Z and drifts up to 2 sideways either way.
        const float x = RandomIn(-1.0f, 1.0f) * mSpeedVariation;
        const float y = RandomIn(-1.0f, 1.0f) * mSpeedVariation;
        velocity = KvVector3(x, y, -mBaseSpeed - RandomIn(-1.0f, 1.0f) * mSpeedVariation);
    } else if (mVelocityMode == kVelocityDirected && mEmitterShape == 3) {
        // Spherical angles in radians: theta leans away from +Z and phi turns about it, with phi 0
        // leaning towards +Y. Each angle strays by up to its spread to either side.
        const float theta = mPolarAngle + mPolarSpread * (2.0f * RandomIn(0.0f, 1.0f) - 1.0f);
        const float phi = mAzimuth + mAzimuthSpread * (2.0f * RandomIn(0.0f, 1.0f) - 1.0f);
        velocity =
            KvVector3(std::sin(phi) * std::sin(theta), std::cos(phi) * std::sin(theta), std::cos(theta));
        // Here speedJitter acts as a fraction of the base speed, with its own draw for each axis:
        // at speed 10 and a jitter of 0.5 the factor runs from 5 to 15. The direction is therefore
        // bent a little as well.
        velocity.x *= mBaseSpeed * (1.0f + (2.0f * RandomIn(0.0f, 1.0f) - 1.0f) * speedJitter);
        velocity.y *= mBaseSpeed * (1.0f + (2.0f * RandomIn(0.0f, 1.0f) - 1.0f) * speedJitter);
        velocity.z *= mBaseSpeed * (1.0f + (2.0f * RandomIn(0.0f, 1.0f) - 1.0f) * speedJitter);
    } else if (mVelocityMode == kVelocityDirected) {
        float a = 0.0f;
        float b = 0.0f;
        if (mJitterEnabled) {
            // Up to 0.05 along each jitter axis, which tilts a unit direction by about 3 degrees
            // when the axis is square to it.
            a = 0.05f - 0.1f * RandomIn(0.0f, 1.0f);
            b = 0.05f - 0.1f * RandomIn(0.0f, 1.0f);
        }
        // The sum is scaled back to the wanted speed, so the jitter changes the direction and not
        // the speed. A sum of zero length gives a particle at rest instead of a division by zero.
        const KvVector3 d =
            mLaunchDirection + KvVector3::Scale(a, mJitterAxisU) + KvVector3::Scale(b, mJitterAxisV);
        const float length = FastSqrt(KvVector3::Dot(d, d));
        velocity = length > 0.0f ? KvVector3::Scale(speed / length, d) : kVector3Zero;
    } else if (mVelocityMode == kVelocityRandom) {
        velocity = RandomVelocity(speed);
    }
    RandomSpin(mRotations[k], mSpinRates[k]);
    // The birthplace lies on a rectangle centred on the emitter in its XY plane: a width of 4
    // gives x from -2 to 2.
    const float x = RandomIn(0.0f, 1.0f) * mEmitterWidth - mEmitterWidth / 2.0f;
    const float y = RandomIn(0.0f, 1.0f) * mEmitterHeight - mEmitterHeight / 2.0f;
    position = KvVector3(x, y, 0.0f) + KvVector3::Scale(mAges[k], velocity);
    mBaseSizes[k] = mBaseSize + sizeJitter;
}

// Launches slot k and takes it from the emitter's frame to the world, using the frame that
// BeginPass recorded. Particles are free of the emitter from here on: when it moves later, they do
// not follow.
KvVector3 ParticleSystem::LaunchInWorld(uint32_t k, float dt) {
    KvVector3 local;
    Launch(k, dt, local);
    const KvVector3 world = Turn(mPreviousEmitterRotation, local) + mPreviousEmitterPosition;
    // Launch wrote this velocity in the emitter's frame, and the position was worked out from it
    // there, so it is turned only now.
    mVelocities[k] = Turn(mPreviousEmitterRotation, mVelocities[k]);
    // The first collider pass measures the particle's path from its birthplace.
    mColliderStarts[k] = world;
    return world;
}

// Makes the newborn slots count as alive and shows them. It must follow the launches, which
// address their slots from the old mLiveCount. Storing the value closes the step, since StepTimeOf
// measures the next one from it.
void ParticleSystem::EndStep(float value, uint32_t made) {
    mLiveCount += made;
    if (mPointList) {
        mPointList->SetLiveCount(mLiveCount);
    } else if (mEffectMesh) {
        mEffectMesh->SetLiveCount(mLiveCount);
    }
    mController.userFlagB = mLiveCount != 0 ? 1 : 0;
    mLastControllerValue = value;
    ComputeWorldBounds();
}

// Moves one particle by its present velocity and then lets the forces change that velocity, so a
// force shows in the position from the next step on. dt is passed by reference because an affector
// may shorten it, and the callers go on with the changed value for the rest of the step.
[[gnu::always_inline]] inline void ParticleSystem::MoveParticle(const KvVector3& previous,
                                                                KvVector3& position, KvVector3& velocity,
                                                                KvVector3& colliderStart, float life,
                                                                float& dt, const StepTime& step) {
    if (!mMove) {
        return;
    }
    position = position + KvVector3::Scale(dt, velocity);
    const float factor = 6.0f / life;
    // Gravity and the sphere are most of what particles meet: taken by their codes they inline
    // instead of costing an indirect call each per particle.
    for (ParticleAffector* force : mForces) {
        if (force->mTypeCode == ParticleConstantForce::kTypeCode) {
            static_cast<const ParticleConstantForce*>(force)->Push(velocity, factor, dt);
        } else {
            force->Apply(previous, position, velocity, factor, dt, step.mT);
        }
    }
    if (step.mColliderPass) {
        for (ParticleAffector* collider : mColliders) {
            if (collider->mTypeCode == ParticleSphereCollider::kTypeCode) {
                static_cast<const ParticleSphereCollider*>(collider)->Collide(position, velocity, dt);
            } else {
                collider->Apply(colliderStart, position, velocity, factor, dt, step.mT);
            }
        }
        // Colliders may run less often than steps. Keeping the place where the last pass left the
        // particle gives the next pass the whole path since then, not just the final step of it.
        colliderStart = position;
    }
}

// Size grows from nothing to base, holds, then shrinks to nothing at death. With grow time 2 and
// base 4, age 0.5 gives 1; with life 10 and shrink time 2, age 9 gives half of base. Growing wins
// where the two overlap. A time of 0 switches its part off, as the test then fails for an age
// within the life and nothing is divided by it.
float ParticleSystem::SizeAt(float age, float life, float base) const {
    if (age < mSizeGrowTime) {
        return (1.0f - (mSizeGrowTime - age) / mSizeGrowTime) * base;
    }
    if (life - mSizeShrinkTime < age) {
        return (1.0f - (age - (life - mSizeShrinkTime)) / mSizeShrinkTime) * base;
    }
    return base;
}

bool ParticleSystem::HasRamps() const {
    return mAlphaInTime != 0.0f || mAlphaOutTime != 0.0f || mColorInTime != 0.0f || mColorOutTime != 0.0f;
}

// The colour without ramps: the main colour for the first half of the life, then its alpha is
// replaced by one running from 1 to 0. At life 4 and age 3 the alpha is 0.5.
KvColor ParticleSystem::HalfLifeColor(float age, float life) const {
    const float h = life / 2.0f;
    if (age > life - h) {
        return KvColor(mMainColor.r, mMainColor.g, mMainColor.b, 1.0f - (age - (life - h)) / h);
    }
    return mMainColor;
}

// Blends from the start colour to the main colour after birth and from the main to the end colour
// before death. Red, green and blue share one pair of times and alpha has its own, so a particle
// can fade while its tint holds.
KvColor ParticleSystem::ColorAt(float age, float life) const {
    if (mAlphaInTime == 0.0f && mAlphaOutTime == 0.0f && mColorInTime == 0.0f && mColorOutTime == 0.0f) {
        return HalfLifeColor(age, life);
    }
    // At an in time of 2 and age 0.5, u is 0.75: three quarters start colour and one quarter main.
    // As in SizeAt, the first ramp wins an overlap and a zero time is not divided by.
    const auto ramp = [&](float in, float out, float KvColor::*channel) {
        const float main = mMainColor.*channel;
        if (age < in) {
            const float u = (in - age) / in;
            return (1.0f - u) * main + u * (mStartColor.*channel);
        }
        if (life - out < age) {
            const float u = (age - (life - out)) / out;
            return (1.0f - u) * main + u * (mEndColor.*channel);
        }
        return main;
    };
    return KvColor(
        ramp(mColorInTime, mColorOutTime, &KvColor::r), ramp(mColorInTime, mColorOutTime, &KvColor::g),
        ramp(mColorInTime, mColorOutTime, &KvColor::b), ramp(mAlphaInTime, mAlphaOutTime, &KvColor::a));
}

namespace {

// Gravity and spheres are nearly all that emitters carry. With nothing else in its lists a step
// copies their values out once and moves every particle without a call or a read back of them.
struct PlainAffectors {
    // The arrays are of fixed size so that taking the copies allocates nothing; longer lists go
    // the general way.
    static constexpr size_t kMost = 4;
    struct Push {
        float mStrength;
        KvVector3 mDirection;
    };
    Push mForces[kMost];
    ParticleSphereCollider::Shape mSpheres[kMost];
    size_t mForceCount = 0;
    size_t mSphereCount = 0;
};

// Returns true only if both lists fit and hold nothing but constant forces and spheres. The type
// code is what makes each static_cast valid. On false, plain may be partly filled and must not be
// used.
bool TakePlainAffectors(const std::vector<ParticleAffector*>& forces,
                        const std::vector<ParticleAffector*>& colliders, PlainAffectors& plain) {
    if (forces.size() > PlainAffectors::kMost || colliders.size() > PlainAffectors::kMost) {
        return false;
    }
    for (const ParticleAffector* force : forces) {
        if (force->mTypeCode != ParticleConstantForce::kTypeCode) {
            return false;
        }
        const auto* push = static_cast<const ParticleConstantForce*>(force);
        plain.mForces[plain.mForceCount++] = {push->mStrength, push->mDirection};
    }
    for (const ParticleAffector* collider : colliders) {
        if (collider->mTypeCode != ParticleSphereCollider::kTypeCode) {
            return false;
        }
        plain.mSpheres[plain.mSphereCount++] =
            static_cast<const ParticleSphereCollider*>(collider)->GetShape();
    }
    return true;
}

} // namespace

// One pass over the point particles that removes, moves, turns, sizes and colours each. The way of
// moving is a template parameter so that it inlines into the loop. The step returned may be
// shorter than the one given, because move can cut it, and a cut holds for the particles after it
// too.
template <typename Move> float ParticleSystem::StepPointParticles(const Move& move, float dt) {
    KvPointRecord* points = mPointList->mPoints.data();
    float* ages = mAges.data();
    const float* lives = mLives.data();
    // The deaths are judged by the whole step, whatever a collider takes off it on the way. Each
    // slot is judged before it moves, and only the unmoved last slot ever fills it, so the
    // particles move in the order a pass of deaths before them would leave.
    const float whole = dt;
    const bool spin = mSpin != 0;
    const bool sized = mSizeFade && (mSizeGrowTime != 0.0f || mSizeShrinkTime != 0.0f);
    const bool colored = mColorRamp != 0;
    const bool ramps = HasRamps();
    for (uint32_t i = 0; i < mLiveCount; ++i) {
        // The particle moved into slot i from the end may be due to die as well, so the slot is
        // tested until a survivor is in it or the living run out. In the latter case the slot must
        // not be touched, hence the second test below.
        while (i < mLiveCount && ages[i] + whole > lives[i]) {
            RemoveParticle(i);
        }
        if (i == mLiveCount) {
            break;
        }
        KvPointRecord& point = points[i];
        move(i, point.mVertex.mPosition, dt);
        // A particle that does not turn keeps the angle, cosine and sine it was born or moved with.
        if (spin && mSpinRates[i] != 0.0f) {
            const float angle = Spin(i, dt);
            point.mSpare = angle;
            point.mCosine = std::cos(angle);
            point.mSine = std::sin(angle);
        }
        if (sized) {
            point.mSize = SizeAt(ages[i], lives[i], mBaseSizes[i]);
        }
        if (colored) {
            // Packing is most of the cost of a colour, and most steps keep the colour.
            const KvColor color = ramps ? ColorAt(ages[i], lives[i]) : HalfLifeColor(ages[i], lives[i]);
            const KvColor& now = point.mVertex.mColor;
            if (color.r != now.r || color.g != now.g || color.b != now.b || color.a != now.a) {
                mPointList->SetColor(i, color);
            }
        }
        // The age goes up last, so size and colour above belong to the age at the start of the
        // step.
        ages[i] += dt;
    }
    return dt;
}

// Step for a point list: the living are handled in one loop, by one of three ways to move them,
// and the newborns are then launched into the records behind them. Positions live in the point
// records here, not in mPositions.
void ParticleSystem::UpdatePointParticles(float value) {
    StepTime step{};
    if (!BeginStep(value, step, false)) {
        return;
    }
    float dt = step.mDt;
    PlainAffectors plain;
    if (!mMove) {
        dt = StepPointParticles([](uint32_t, KvVector3&, float&) {}, dt);
    } else if (TakePlainAffectors(mForces, mColliders, plain)) {
        // Must give the same result as MoveParticle does for these two affector kinds: position
        // first, then forces, then spheres on a collider pass. A change to one has to be made in
        // the other.
        KvVector3* velocities = mVelocities.data();
        KvVector3* colliderStarts = mColliderStarts.data();
        const float* lives = mLives.data();
        const bool colliderPass = step.mColliderPass;
        dt = StepPointParticles(
            [&](uint32_t i, KvVector3& position, float& stepTime) {
                // Worked on in registers and stored once: read back from the record just written,
                // a vector would wait on the stores of its parts.
                KvVector3 p = position;
                KvVector3 v = velocities[i];
                p = p + KvVector3::Scale(stepTime, v);
                const float factor = 6.0f / lives[i];
                for (size_t f = 0; f < plain.mForceCount; ++f) {
                    ParticleConstantForce::Push(plain.mForces[f].mStrength, plain.mForces[f].mDirection, v,
                                                factor, stepTime);
                }
                if (colliderPass) {
                    for (size_t c = 0; c < plain.mSphereCount; ++c) {
                        ParticleSphereCollider::Collide(plain.mSpheres[c], p, v, stepTime);
                    }
                    colliderStarts[i] = p;
                }
                position = p;
                velocities[i] = v;
            },
            dt);
    } else {
        dt = StepPointParticles(
            [&](uint32_t i, KvVector3& position, float& stepTime) {
                // A copy is needed, since position changes while the forces still have to see
                // where the particle came from.
                const KvVector3 old = position;
                MoveParticle(old, position, mVelocities[i], mColliderStarts[i], mLives[i], stepTime, step);
            },
            dt);
    }
    std::vector<KvPointRecord>& points = mPointList->mPoints;
    const bool sized = mSizeFade && (mSizeGrowTime != 0.0f || mSizeShrinkTime != 0.0f);
    // Emission counts the step as the colliders left it, not as it began.
    step.mDt = dt;
    const uint32_t made = EmissionCount(step);
    for (uint32_t j = 0; j < made; ++j) {
        const uint32_t k = mLiveCount + j;
        KvPointRecord& point = points[k];
        // A newborn has angle 0, so its cosine and sine are set directly. They have to be written,
        // because the loop above leaves them alone for a particle that does not turn.
        point.mSpare = 0.0f;
        point.mCosine = 1.0f;
        point.mSine = 0.0f;
        point.mVertex.mPosition = LaunchInWorld(k, dt);
        point.mSize = mBaseSizes[k];
        if (sized) {
            point.mSize = SizeAt(mAges[k], mLives[k], mBaseSizes[k]);
        }
        // A slot keeps the colour of the particle that held it before: a newborn would flash in
        // it for a frame.
        if (mColorRamp) {
            mPointList->SetColor(k, ColorAt(mAges[k], mLives[k]));
        }
    }
    EndStep(value, made);
}

// Step for a mesh, one triangle to a particle. The arrays hold the position, and the triangle gets
// a copy of it along with an orientation built from the spin.
void ParticleSystem::UpdateMeshParticles(float value) {
    StepTime step{};
    if (!BeginStep(value, step)) {
        return;
    }
    float dt = step.mDt;
    std::vector<KvEffectTriangle>& triangles = mEffectMesh->mTriangles;
    for (uint32_t i = 0; i < mLiveCount; ++i) {
        const KvVector3 old = mPositions[i];
        MoveParticle(old, mPositions[i], mVelocities[i], mColliderStarts[i], mLives[i], dt, step);
        KvEffectTriangle& triangle = triangles[i];
        triangle.mPosition = mPositions[i];
        if (mSpin) {
            const float angle = Spin(i, dt);
            triangle.mOrientation = ParticleSpinMatrix(angle, mRotations[i].mAxis);
        }
        if (mColorRamp) {
            // White and opaque through the first half of the life, then alpha falls to 0: at life
            // 4 and age 3 it is 0.5. The colour settings and ramp times play no part here.
            const float h = mLives[i] / 2.0f;
            const uint32_t argb = mAges[i] <= h
                                      ? kOpaqueWhite
                                      : KvPackColor(KvColor(1.0f, 1.0f, 1.0f, 1.0f - (mAges[i] - h) / h));
            for (KvColorVertex* corner : triangle.mCorners) {
                if (corner) {
                    corner->mPackedColor = argb;
                }
            }
        }
        mAges[i] += dt;
    }
    step.mDt = dt;
    const uint32_t made = EmissionCount(step);
    for (uint32_t j = 0; j < made; ++j) {
        const uint32_t k = mLiveCount + j;
        mPositions[k] = LaunchInWorld(k, dt);
        triangles[k].mPosition = mPositions[k];
        // At angle 0 this is the identity, which clears the orientation left by the slot's former
        // particle.
        triangles[k].mOrientation = ParticleSpinMatrix(0.0f, mRotations[k].mAxis);
    }
    EndStep(value, made);
}

// Step for particles shown by scene nodes, and also the path taken when there is no drawable at
// all.
void ParticleSystem::UpdateModelParticles(float value) {
    StepTime step{};
    if (!BeginStep(value, step)) {
        return;
    }
    float dt = step.mDt;
    if (mDrawableKind != kKindModel) {
        // Nothing would show them: such a system holds no particles.
        mLiveCount = 0;
        mController.userFlagB = 0;
        mLastControllerValue = value;
        return;
    }
    for (uint32_t i = 0; i < mLiveCount; ++i) {
        const KvVector3 old = mPositions[i];
        MoveParticle(old, mPositions[i], mVelocities[i], mColliderStarts[i], mLives[i], dt, step);
        if (mSpin) {
            Spin(i, dt);
        }
        mAges[i] += dt;
        // Particles launched below get no node; SpawnFromRecord makes those. A slot without one
        // still moves and ages, it is just not drawn.
        KvNode* node = i < mModels.size() ? mModels[i].get() : nullptr;
        if (!node) {
            continue;
        }
        node->SetLocalPosition(mPositions[i]);
        node->SetLocalRotation(ParticleSpinMatrix(mRotations[i].mAngle, mRotations[i].mAxis));
        node->UpdateAndPropagate();
    }
    step.mDt = dt;
    // mEmissionEnabled is consulted on this path alone; points, meshes and trails emit without
    // regard to it.
    const uint32_t made = mEmissionEnabled ? EmissionCount(step) : 0;
    for (uint32_t j = 0; j < made; ++j) {
        const uint32_t k = mLiveCount + j;
        mPositions[k] = LaunchInWorld(k, dt);
    }
    EndStep(value, made);
}

// Copies one slot over another in all the per-particle arrays. An array added to the class has to
// be added here as well as in FreeParticles and SetCapacity, or its values would stay behind and
// pass to a different particle.
void ParticleSystem::MoveParticleSlot(uint32_t to, uint32_t from) {
    mPositions[to] = mPositions[from];
    mVelocities[to] = mVelocities[from];
    mRotations[to] = mRotations[from];
    mSpinRates[to] = mSpinRates[from];
    mAges[to] = mAges[from];
    mLives[to] = mLives[from];
    mBaseSizes[to] = mBaseSizes[from];
    mCarried[to] = mCarried[from];
    mColliderStarts[to] = mColliderStarts[from];
}

// Removes a particle by moving the last one into its slot, which costs the same however many are
// alive but does not keep their order. After the call the index holds a different particle or lies
// past the end, so a loop must look at it again. Not for trail parents, whose point records belong
// to the trail.
void ParticleSystem::RemoveParticle(uint32_t index) {
    if (index >= mLiveCount) {
        return;
    }
    const uint32_t last = mLiveCount - 1;
    if (index != last) {
        if (mPointList && last < mPointList->mPoints.size()) {
            mPointList->mPoints[index] = mPointList->mPoints[last];
        }
        if (mEffectMesh && last < mEffectMesh->mTriangles.size()) {
            // The corners stay the slot's own; only where the triangle is and how it turns move.
            KvEffectTriangle& to = mEffectMesh->mTriangles[index];
            const KvEffectTriangle& from = mEffectMesh->mTriangles[last];
            to.mPosition = from.mPosition;
            to.mOrientation = from.mOrientation;
            for (int c = 0; c < 3; ++c) {
                if (to.mCorners[c] && from.mCorners[c]) {
                    to.mCorners[c]->mPackedColor = from.mCorners[c]->mPackedColor;
                }
            }
        }
        MoveParticleSlot(index, last);
    }
    if (index < mModels.size()) {
        mModels[index] = last < mModels.size() ? std::move(mModels[last]) : nullptr;
    }
    mLiveCount = last;
    if (mPointList) {
        mPointList->SetLiveCount(mLiveCount);
    } else if (mEffectMesh) {
        mEffectMesh->SetLiveCount(mLiveCount);
    }
}

// Makes one particle from a record at age 0, moved from the emitter's frame to the world. A full
// system leaves the record unused without a message.
void ParticleSystem::SpawnFromRecord(ParticleSpawnRecord& record) {
    if (mLiveCount >= mCapacity) {
        return;
    }
    const uint32_t k = mLiveCount;
    const float speedJitter = RandomIn(-1.0f, 1.0f) * mSpeedVariation;
    mAges[k] = 0.0f;
    mLives[k] = mBaseLife + RandomIn(-1.0f, 1.0f) * mLifeVariation;
    mCarried[k] = 0.0f;
    // The record's direction is not brought to unit length, so a length of 2 doubles the speed.
    mVelocities[k] = KvVector3::Scale(mBaseSpeed + speedJitter, record.mDirection);
    mRotations[k].mAngle = record.mAngle;
    mRotations[k].mAxis = record.mAxis;
    mSpinRates[k] = RandomSpinRate();
    mPositions[k] = record.mPosition;
    if (record.mModel && k < mModels.size()) {
        // The clone hangs under a node of its own. The steps set that node's position and
        // rotation, so the transform authored on the model itself is kept.
        auto node = std::make_unique<KvNode>();
        node->AddChild(record.mModel->Clone());
        node->SetLocalPosition(record.mPosition);
        node->SetLocalRotation(ParticleSpinMatrix(record.mAngle, record.mAxis));
        node->UpdateAndPropagate();
        mModels[k] = std::move(node);
    }
    KvMatrix33 r;
    KvVector3 p;
    EmitterFrame(r, p);
    // Position and velocity are turned to the world only now, after both were filled from the
    // record; the velocity gets the rotation without the offset.
    mPositions[k] = Turn(r, mPositions[k]) + p;
    mColliderStarts[k] = mPositions[k];
    mVelocities[k] = Turn(r, mVelocities[k]);
    ++mLiveCount;
}

void ParticleSystem::RespawnRecords() {
    for (uint32_t i = 0; i < mSpawnRecordCount && i < mSpawnRecords.size(); ++i) {
        SpawnFromRecord(mSpawnRecords[i]);
    }
}

// Takes model particles from the system's frame to the world. A second call would apply the
// transform again, so it belongs once after particles were stored in local coordinates.
void ParticleSystem::PlaceParticlesInWorld() {
    if (mDrawableKind != kKindModel) {
        return;
    }
    for (uint32_t i = 0; i < mLiveCount; ++i) {
        mPositions[i] = Turn(mWorldRotation, mPositions[i]) + mWorldPosition;
        mVelocities[i] = Turn(mWorldRotation, mVelocities[i]);
        mColliderStarts[i] = mPositions[i];
        if (i < mModels.size() && mModels[i]) {
            mModels[i]->SetLocalPosition(mPositions[i]);
            mModels[i]->SetLocalRotation(KvMatrix33());
            mModels[i]->UpdateAndPropagate();
        }
    }
}

// Sizes the trail for the longest life a point can have. A base life of 2 with variation 1,
// multiplier 1 and 10 parents needs 30 times kTrailRate points. This matches UpdateTrailParents,
// where a parent drops one point in each interval of 1 / (kTrailRate * multiplier).
void ParticleSystem::SizeTrail() {
    const float wanted =
        (mBaseLife + mLifeVariation) * mTrailMultiplier * static_cast<float>(mCapacity) * kTrailRate;
    uint32_t points = 0;
    // A trail over the limit gets no points at all instead of a shortened one. Amounts below 1,
    // negative or not a number fall through both tests and also give 0, so the conversion to an
    // integer stays in range.
    if (wanted > static_cast<float>(kMaxTrailCapacity)) {
        KvLog("ParticleSystem::SetCapacity: ", mName, ": a trail of ", wanted, " points is more than ",
              kMaxTrailCapacity, "; the particles drop none");
    } else if (wanted >= 1.0f) {
        points = static_cast<uint32_t>(std::trunc(wanted));
    }
    mTrailCapacity = points;
    mTrailCount = 0;
    TrailPoints& t = mTrail;
    for (std::vector<KvVector3>* v : {&t.mPositions, &t.mVelocities, &t.mColliderStarts}) {
        v->assign(points, KvVector3());
    }
    for (std::vector<float>* v : {&t.mSpinRates, &t.mAges, &t.mLives, &t.mSizes, &t.mCarried}) {
        v->assign(points, 0.0f);
    }
    t.mRotations.assign(points, Rotation{});
}

// Without ramps a trail point is white and fades over the second half of its life; the main colour
// is not used, unlike in HalfLifeColor.
void ParticleSystem::TrailPointColor(uint32_t k) {
    const float age = mTrail.mAges[k];
    const float life = mTrail.mLives[k];
    if (HasRamps()) {
        mPointList->SetColor(k, ColorAt(age, life));
        return;
    }
    const float h = life / 2.0f;
    mPointList->SetColor(k, age <= h ? KvColor(1.0f, 1.0f, 1.0f, 1.0f)
                                     : KvColor(1.0f, 1.0f, 1.0f, 1.0f - (age - h) / h));
}

// Moves the trail points that already exist. It neither stores the controller value nor adds to
// the emission time, since UpdateTrailParents runs right after it and does both for the same step.
void ParticleSystem::UpdateTrailPoints(float value) {
    StepTime step{};
    if (!StepTimeOf(value, step)) {
        return;
    }
    BeginPass(step);
    float dt = step.mDt;
    TrailPoints& t = mTrail;
    // As in BeginStep, k stays put after a removal because the last point now sits there.
    for (uint32_t k = 0; k < mTrailCount;) {
        if (t.mAges[k] + dt > t.mLives[k]) {
            RemoveTrailPoint(k);
        } else {
            ++k;
        }
    }
    std::vector<KvPointRecord>& points = mPointList->mPoints;
    const bool sized = mSizeFade && (mSizeGrowTime != 0.0f || mSizeShrinkTime != 0.0f);
    for (uint32_t k = 0; k < mTrailCount; ++k) {
        KvPointRecord& point = points[k];
        const KvVector3 old = point.mVertex.mPosition;
        MoveParticle(old, point.mVertex.mPosition, t.mVelocities[k], t.mColliderStarts[k], t.mLives[k], dt,
                     step);
        // The point record holds the true position; the trail's array is kept in step with it.
        t.mPositions[k] = point.mVertex.mPosition;
        if (mSpin && t.mSpinRates[k] != 0.0f) {
            float& angle = t.mRotations[k].mAngle;
            angle += dt * t.mSpinRates[k];
            if (angle > kParticleTwoPi) {
                angle -= kParticleTwoPi;
            }
            point.mSpare = angle;
            point.mCosine = std::cos(angle);
            point.mSine = std::sin(angle);
        }
        if (sized) {
            point.mSize = SizeAt(t.mAges[k], t.mLives[k], t.mSizes[k]);
        }
        if (mColorRamp) {
            TrailPointColor(k);
        }
        t.mAges[k] += dt;
    }
    mTransformUpdated = 0;
}

// Adds one point to the trail of parent i, starting from the place birth. Returns false when the
// trail or the point list is full, which tells the caller to stop trying.
bool ParticleSystem::DropTrailPoint(uint32_t i, const KvVector3& birth, float dt) {
    // The trail holds what it was sized for: a point past it is not made.
    if (mTrailCount >= mTrailCapacity || mTrailCount >= mPointList->mPoints.size()) {
        return false;
    }
    const uint32_t k = mTrailCount;
    TrailPoints& t = mTrail;
    const float offset = RandomIn(0.0f, 1.0f) * dt;
    const float speedJitter = RandomIn(-1.0f, 1.0f) * mSpeedVariation;
    const float lifeJitter = RandomIn(-1.0f, 1.0f) * mLifeVariation;
    const float sizeJitter = RandomIn(-1.0f, 1.0f) * mSizeVariation;
    t.mAges[k] = dt - offset;
    t.mLives[k] = mBaseLife + lifeJitter;
    t.mCarried[k] = 0.0f;
    const KvVector3 random = RandomVelocity(mBaseSpeed + speedJitter);
    // With the flag set, the parent's velocity adds nothing; with it clear, the point is sent the
    // opposite way to the parent.
    const KvVector3 inherited =
        mTrailInheritParentSpeed ? kVector3Zero : KvVector3::Scale(-1.0f, mVelocities[i]);
    // The chaos value is a blend weight: 1 is wholly random, 0 wholly inherited, and 0.25 takes a
    // quarter of the random velocity and three quarters of the other.
    t.mVelocities[k] = KvVector3::Scale(mTrailDirectionChaos, random) +
                       KvVector3::Scale(1.0f - mTrailDirectionChaos, inherited);
    RandomSpin(t.mRotations[k], t.mSpinRates[k]);
    KvPointRecord& point = mPointList->mPoints[k];
    point.mSpare = 0.0f;
    point.mCosine = 1.0f;
    point.mSine = 0.0f;
    // The point is moved on by the age it was given, so points dropped together from one place
    // spread out along their velocities.
    const KvVector3 position = birth + KvVector3::Scale(t.mAges[k], t.mVelocities[k]);
    point.mVertex.mPosition = position;
    t.mPositions[k] = position;
    t.mColliderStarts[k] = position;
    t.mSizes[k] = mBaseSize + sizeJitter;
    point.mSize = mSizeFade && (mSizeGrowTime != 0.0f || mSizeShrinkTime != 0.0f)
                      ? SizeAt(t.mAges[k], t.mLives[k], t.mSizes[k])
                      : t.mSizes[k];
    // A slot keeps the colour of the point that held it before; the newborn shows its own.
    if (mColorRamp) {
        TrailPointColor(k);
    }
    ++mTrailCount;
    return true;
}

// Moves the undrawn parents, drops trail points as they pass the marks of a regular interval, and
// emits new parents. EndStep is not used, because the point list must show mTrailCount points and
// not mLiveCount parents.
void ParticleSystem::UpdateTrailParents(float value) {
    StepTime step{};
    if (!BeginStep(value, step)) {
        return;
    }
    float dt = step.mDt;
    // A multiplier of 0 makes this infinite; the test in the loop then keeps such a system from
    // dropping points.
    const float interval = 1.0f / (kTrailRate * mTrailMultiplier);
    for (uint32_t i = 0; i < mLiveCount; ++i) {
        const KvVector3 old = mPositions[i];
        MoveParticle(old, mPositions[i], mVelocities[i], mColliderStarts[i], mLives[i], dt, step);
        if (mTrailMultiplier > 0.0f && interval > 0.0f) {
            // The phase is how far the age lies past the last mark: at interval 0.1 and age 0.25
            // it is 0.05. A mark is crossed when phase plus step reaches the interval.
            float phase = mAges[i];
            // A long life would take as many subtractions as boundaries it crossed.
            if (phase > 4096.0f * interval) {
                phase = std::fmod(phase, interval);
            }
            while (phase > interval) {
                phase -= interval;
            }
            if (!(phase + dt < interval)) {
                // Where on this step's path the mark was passed: phase 0.05, interval 0.1 and a
                // step of 0.1 put it halfway between the old and the new position.
                const KvVector3 birth = old + KvVector3::Scale((interval - phase) / dt, mPositions[i] - old);
                // Further marks crossed in the same step: phase 0.05 and a step of 0.3 leave 0.25
                // after the first mark, so two more and three points in all, each starting from
                // the same place.
                const float more = std::trunc(((phase + dt) - interval) / interval);
                const float room = static_cast<float>(mTrailCapacity);
                // Limited by the trail's capacity while still a float, because converting one that
                // is too large for the integer is undefined. More points than that could not be
                // stored anyway.
                const auto extra = static_cast<uint32_t>(more > 0.0f ? std::min(more, room) : 0.0f);
                for (uint32_t n = 0; n <= extra && DropTrailPoint(i, birth, dt); ++n) {
                }
            }
        }
        mAges[i] += dt;
    }
    step.mDt = dt;
    const uint32_t made = EmissionCount(step);
    for (uint32_t j = 0; j < made; ++j) {
        const uint32_t k = mLiveCount + j;
        mPositions[k] = LaunchInWorld(k, dt);
    }
    mLiveCount += made;
    // The parents' removal and emission leave the list's count alone, so the points dropped above
    // become visible here.
    mPointList->SetLiveCount(mTrailCount);
    mController.userFlagB = mTrailCount != 0 ? 1 : 0;
    mLastControllerValue = value;
    ComputeWorldBounds();
}

// The same fill from the last slot as in RemoveParticle, for the trail's arrays and the point
// records beside them. An array added to TrailPoints has to be copied here too.
void ParticleSystem::RemoveTrailPoint(uint32_t index) {
    if (index >= mTrailCount) {
        return;
    }
    const uint32_t last = mTrailCount - 1;
    if (index != last) {
        TrailPoints& t = mTrail;
        if (mPointList && last < mPointList->mPoints.size()) {
            mPointList->mPoints[index] = mPointList->mPoints[last];
        }
        t.mPositions[index] = t.mPositions[last];
        t.mVelocities[index] = t.mVelocities[last];
        t.mRotations[index] = t.mRotations[last];
        t.mSpinRates[index] = t.mSpinRates[last];
        t.mAges[index] = t.mAges[last];
        t.mLives[index] = t.mLives[last];
        t.mSizes[index] = t.mSizes[last];
        t.mCarried[index] = t.mCarried[last];
        t.mColliderStarts[index] = t.mColliderStarts[last];
    }
    mTrailCount = last;
    if (mPointList) {
        mPointList->SetLiveCount(mTrailCount);
    }
}

// Touches only the parents' arrays. RemoveParticle would also copy a point record and set the
// list's count to the number of parents, which would damage the trail on show.
void ParticleSystem::RemoveTrailParent(uint32_t index) {
    if (index >= mLiveCount) {
        return;
    }
    const uint32_t last = mLiveCount - 1;
    if (index != last) {
        MoveParticleSlot(index, last);
    }
    mLiveCount = last;
}

void ParticleSystem::Draw(KvCamera* camera, uint32_t category) {
    if (mHidden) {
        return;
    }
    if (IsActive()) {
        if (mPointList) {
            mPointList->Draw(camera, category);
        }
        if (mEffectMesh) {
            mEffectMesh->Draw(camera, category);
        }
    }
    // Model nodes are drawn even when the system is not active; only mHidden holds them back.
    for (uint32_t i = 0; i < mLiveCount && i < mModels.size(); ++i) {
        if (mModels[i]) {
            mModels[i]->Draw(camera, category);
        }
    }
}

// The system's own transform comes first, since the drawable has the system as its parent, and the
// bounds come last, since they are built from the drawable's position or the nodes' spheres.
void ParticleSystem::UpdateWorld() {
    ComputeWorldTransform();
    if (mPointList) {
        mPointList->UpdateWorld();
    }
    if (mEffectMesh) {
        mEffectMesh->UpdateWorld();
    }
    for (uint32_t i = 0; i < mLiveCount && i < mModels.size(); ++i) {
        if (mModels[i]) {
            mModels[i]->UpdateWorld();
        }
    }
    ComputeWorldBounds();
    mTransformUpdated = 1;
}

// Sets the sphere used for culling. With a point list or mesh it is an estimate from the settings
// that does not look at the particles; with models it is built up from the spheres of the living
// nodes.
void ParticleSystem::ComputeWorldBounds() {
    KvTransformObject* drawable = mPointList    ? static_cast<KvTransformObject*>(mPointList.get())
                                  : mEffectMesh ? static_cast<KvTransformObject*>(mEffectMesh.get())
                                                : nullptr;
    if (drawable) {
        mWorldSphere.mCenter = drawable->mWorldPosition;
        // Roughly the farthest a particle can travel in its life: speed 10, speed variation 0.5,
        // life 2, life variation 1 and factor 1 give 1.5 * 3 * 10 = 45. Forces are not counted.
        mWorldSphere.mRadius =
            (mSpeedVariation + 1.0f) * (mLifeVariation + mBaseLife) * mBaseSpeed * mBoundsFactor;
        // The sprites and triangles are in world space: their own culling takes the system's
        // sphere, not one around their authored offsets.
        drawable->mWorldSphere = mWorldSphere;
        return;
    }
    bool any = false;
    for (uint32_t i = 0; i < mLiveCount && i < mModels.size(); ++i) {
        if (!mModels[i]) {
            continue;
        }
        const KvSphere& s = mModels[i]->mWorldSphere;
        if (!any) {
            mWorldSphere = s;
            any = true;
            continue;
        }
        const KvVector3 d = s.mCenter - mWorldSphere.mCenter;
        const float distance = std::sqrt(KvVector3::Dot(d, d));
        // If one sphere holds the other, the larger is the answer. These two tests also catch
        // spheres with the same centre, so the division by distance below does not meet a zero.
        if (distance + s.mRadius <= mWorldSphere.mRadius) {
            continue;
        }
        if (distance + mWorldSphere.mRadius <= s.mRadius) {
            mWorldSphere = s;
            continue;
        }
        // The smallest sphere around both: two of radius 1 whose centres are 4 apart give radius
        // 3, with the centre moved halfway towards the second.
        const float radius = (distance + mWorldSphere.mRadius + s.mRadius) / 2.0f;
        mWorldSphere.mCenter =
            mWorldSphere.mCenter + KvVector3::Scale((radius - mWorldSphere.mRadius) / distance, d);
        mWorldSphere.mRadius = radius;
    }
    // With nothing to enclose, the sphere shrinks to the system's own position and does not keep
    // an old extent.
    if (!any) {
        mWorldSphere.mCenter = mWorldPosition;
        mWorldSphere.mRadius = 0.0f;
    }
}

void ParticleSystem::ResetTransform() {
    if (mPointList) {
        mPointList->ResetTransform();
    }
    if (mEffectMesh) {
        mEffectMesh->ResetTransform();
    }
    for (uint32_t i = 0; i < mLiveCount && i < mModels.size(); ++i) {
        if (mModels[i]) {
            mModels[i]->ResetTransform();
        }
    }
    KvTransformObject::ResetTransform();
}

// Joins the boxes of the drawable and of the living nodes. What the caller's box held before is
// discarded, and with nothing to show it stays as Reset leaves it.
KvBoundingBox& ParticleSystem::GetBoundingBox(KvBoundingBox& box) const {
    box.Reset();
    KvBoundingBox part;
    if (mPointList) {
        box.ExtendByBox(static_cast<const KvTransformObject&>(*mPointList).GetBoundingBox(part));
    }
    if (mEffectMesh) {
        box.ExtendByBox(static_cast<const KvTransformObject&>(*mEffectMesh).GetBoundingBox(part));
    }
    for (uint32_t i = 0; i < mLiveCount && i < mModels.size(); ++i) {
        if (mModels[i]) {
            box.ExtendByBox(static_cast<const KvTransformObject&>(*mModels[i]).GetBoundingBox(part));
        }
    }
    return box;
}
