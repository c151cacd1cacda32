/*
 * Mirrors switched-on scene lights into device slots and one summed ambient colour.
 * SetLightEnabled finds or makes a light's entry, refreshes it when the change counters differ,
 * then takes or gives back a slot or an ambient share. Switched-on entries form a doubly linked
 * list, which the two room calls walk to send the slots again in another frame. All bookkeeping
 * goes on without a device; only the device calls are left out.
 */
#include "render/lights/light_mgr.h"

#include <cmath>

#include "render/lights/light.h"
#include "render/lights/projector_light.h"

KvLightMgr::KvLightMgr() {
    // On an empty pool this makes a block, keeps fifteen entries on the free list and returns the
    // sixteenth.
    AllocateEntry();
    // The first block's first entry goes back too: the pool starts whole.
    KvLight* first = mBlocks.front().get();
    first->mTableLink = mFreeList;
    mFreeList = first;
}

// Defined here because destroying the blocks needs the complete KvLight, which the header only
// declares.
KvLightMgr::~KvLightMgr() = default;

// The manager does not own the device and never deletes it.
void KvLightMgr::SetDevice(IKvDrawDevice* device) {
    mDevice = device;
    if (mDevice) {
        mDevice->UseVertexColorMaterial();
    }
}

KvLight* KvLightMgr::AllocateEntry() {
    KvLight* entry = mFreeList;
    if (entry) {
        mFreeList = entry->mTableLink;
    } else {
        auto block = std::make_unique<KvLight[]>(kBlockSize);
        entry = &block[0];
        // Counting down leaves block[1] at the head, so entries are handed out in index order. The
        // loop stops at 1 because block[0] is the one returned.
        for (uint32_t i = kBlockSize - 1; i >= 1; --i) {
            block[i].mTableLink = mFreeList;
            mFreeList = &block[i];
        }
        // The vector moves only the owning pointers when it grows, so entry addresses in buckets,
        // lists and mLastFound stay valid as long as the manager lives.
        mBlocks.push_back(std::move(block));
    }
    entry->mTableLink = nullptr;
    entry->mPrevEnabled = nullptr;
    entry->mNextEnabled = nullptr;
    // A light's counter starts at 0, so -1 makes the first SetLightEnabled copy a new light even
    // if it was never placed.
    entry->mChangeCounter = -1;
    return entry;
}

KvLight* KvLightMgr::FindEntry(uint32_t id) {
    // Switching the same light on and then off hits this shortcut and skips the bucket walk.
    if (mLastFound && mLastFound->mId == id) {
        return mLastFound;
    }
    // Ids that differ by a multiple of 53 share a bucket: 5 and 58 both land in bucket 5.
    for (KvLight* entry = mBuckets[id % kBucketCount]; entry; entry = entry->mTableLink) {
        if (entry->mId == id) {
            mLastFound = entry;
            return entry;
        }
    }
    return nullptr;
}

// Does not look for duplicates; the caller must have found no entry of this id first. The link
// that held the entry in the free list now holds it in its bucket.
void KvLightMgr::AddEntry(KvLight* entry) {
    KvLight*& head = mBuckets[entry->mId % kBucketCount];
    entry->mTableLink = head;
    head = entry;
    mLastFound = entry;
}

KvLight* KvLightMgr::FindOrCreateEntry(uint32_t id) {
    KvLight* entry = FindEntry(id);
    if (!entry) {
        entry = AllocateEntry();
        entry->mId = id;
        // A KvLight is built enabled, but on an entry the flag means switched on by this manager.
        // Left at 1, the first switch-on would be passed over.
        entry->mEnabled = 0;
        AddEntry(entry);
    }
    return entry;
}

namespace {

float LightMgrConeRadians(float degrees) {
    return kPi * degrees * 0.0055555557f;
}

// The entry's copy of the scene light, colours scaled once; the placement is the light's world
// one, so the entry's own update keeps it.
void LightMgrRefresh(KvLight& entry, const KvLight& light) {
    entry.mChangeCounter = light.mChangeCounter;
    entry.mSource = &light;
    entry.mIntensity = light.mIntensity;
    entry.mAmbientScale = light.mAmbientScale;
    entry.mDiffuseScale = light.mDiffuseScale;
    entry.mSpecularScale = light.mSpecularScale;
    entry.mAmbient = light.mAmbient.Scaled(light.mIntensity * light.mAmbientScale);
    entry.mDiffuse = light.mDiffuse.Scaled(light.mIntensity * light.mDiffuseScale);
    entry.mSpecular = light.mSpecular.Scaled(light.mIntensity * light.mSpecularScale);
    entry.mRange = light.mRange;
    entry.mLocalDirection = light.mLocalDirection;
    entry.mLocalRotation = light.mWorldRotation;
    entry.mLocalPosition = light.mWorldPosition;
    entry.mLocalScale = light.mWorldScale;
    entry.UpdateWorld();
    // UpdateWorld raised the counter by one. Taking that back keeps it equal to the light's, or
    // the next call would see a change and refresh again.
    --entry.mChangeCounter;
    // A projector has no device type of its own, so its mode picks the nearest plain kind. An
    // unlisted mode keeps the kind the entry had.
    if (light.mKind <= KvLight::kSpotQuartic) {
        entry.mKind = light.mKind;
        if (light.mKind >= KvLight::kSpot) {
            entry.mConeAngle = LightMgrConeRadians(light.mConeAngle);
        }
    } else if (const auto* projector = dynamic_cast<const KvProjectorLight*>(&light)) {
        switch (projector->mMode) {
        case KvProjectorLight::kPerspective:
            entry.mKind = KvLight::kSpot;
            entry.mConeAngle = LightMgrConeRadians(light.mConeAngle);
            break;
        case KvProjectorLight::kParallel:
            entry.mKind = KvLight::kDirectional;
            break;
        case KvProjectorLight::kRadial:
            entry.mKind = KvLight::kPoint;
            break;
        default:
            break;
        }
    }
}

} // namespace

void KvLightMgr::SetLightEnabled(const KvLight& light, bool on) {
    KvLight* entry = FindOrCreateEntry(light.mId);
    const bool changed = entry->mChangeCounter != light.mChangeCounter;
    // The refresh comes before switching on because EnableEntry chooses between slot and ambient
    // sum by the entry's kind.
    if (changed) {
        LightMgrRefresh(*entry, light);
    }
    if (on && !entry->mEnabled) {
        // When no slot is free the entry stays off, so a later switch-on of the same light tries
        // again.
        if (EnableEntry(entry)) {
            SetDeviceLight(entry, false);
            return;
        }
    } else if (!on && entry->mEnabled) {
        DisableEntry(entry);
        return;
    }
    // Reaches lights that were already on and have since changed; an unchanged one costs no device
    // call.
    if (changed && entry->mHasSlot) {
        SetDeviceLight(entry, false);
    }
}

// Takes the lowest free slot. It fails before changing anything, so a refused entry needs no
// undoing. Ambient lights need no slot and cannot be refused.
bool KvLightMgr::EnableEntry(KvLight* entry) {
    if (entry->mKind != KvLight::kAmbient) {
        uint32_t slot = 0;
        while (slot < kSlotCount && mSlotUsed[slot]) {
            ++slot;
        }
        if (slot == kSlotCount) {
            return false;
        }
        mSlotUsed[slot] = 1;
        entry->mHasSlot = 1;
        entry->mSlot = static_cast<int32_t>(slot);
        if (mDevice) {
            mDevice->LightEnable(slot, true);
        }
    } else {
        ++mAmbientCount;
        // The entry's colour is scaled already; the factors apply a second time here.
        mAmbientSum = mAmbientSum.Add(entry->mAmbient.Scaled(entry->mAmbientScale * entry->mIntensity));
        SendAmbient();
    }
    entry->mEnabled = 1;
    if (entry->mKind <= KvLight::kSpotQuartic) {
        entry->mPrevEnabled = nullptr;
        entry->mNextEnabled = mEnabledHead;
        if (mEnabledHead) {
            mEnabledHead->mPrevEnabled = entry;
        }
        mEnabledHead = entry;
        ++mEnabledCount;
    }
    return true;
}

void KvLightMgr::DisableEntry(KvLight* entry) {
    // What the switch-on took is given back, even when the light changed kind since.
    if (entry->mHasSlot) {
        const auto slot = static_cast<uint32_t>(entry->mSlot) % kSlotCount;
        if (mDevice) {
            mDevice->LightEnable(slot, false);
        }
        mSlotUsed[slot] = 0;
        entry->mHasSlot = 0;
        entry->mSlot = 0;
    } else if (mAmbientCount > 0) {
        --mAmbientCount;
        // The same product that the switch-on added. With an ambient of 1, an intensity of 0.5 and
        // a scale of 1, the entry holds 0.5 and the share is 0.25.
        const KvColor share = entry->mAmbient.Scaled(entry->mAmbientScale * entry->mIntensity);
        mAmbientSum = mAmbientSum.Add(share.Scaled(-1.0f));
        // With no ambient light left, the sum is set to exact zero, so rounding left over from
        // adding and subtracting does not build up.
        if (mAmbientCount == 0) {
            mAmbientSum = KvColor(0.0f, 0.0f, 0.0f, 0.0f);
        }
        SendAmbient();
    }
    entry->mEnabled = 0;
    // An entry alone in the list has no neighbours, so only the head test finds it. This relies on
    // the links being null whenever an entry is not listed.
    const bool listed = mEnabledHead == entry || entry->mPrevEnabled || entry->mNextEnabled;
    if (listed) {
        if (entry->mPrevEnabled) {
            entry->mPrevEnabled->mNextEnabled = entry->mNextEnabled;
        } else {
            mEnabledHead = entry->mNextEnabled;
        }
        if (entry->mNextEnabled) {
            entry->mNextEnabled->mPrevEnabled = entry->mPrevEnabled;
        }
        entry->mPrevEnabled = nullptr;
        entry->mNextEnabled = nullptr;
        if (mEnabledCount > 0) {
            --mEnabledCount;
        }
    }
}

// For A, R, G, B of 1, 0.5, 0 and 2 the result is 0xFF8000FF: 0.5 * 255 = 127.5 rounds to 128, and
// 2 is clamped. NaN fails both comparisons and becomes 0. Clamping first keeps a channel from
// spilling into its neighbour's bits.
uint32_t KvLightMgr::PackAmbient(const KvColor& color) {
    const auto channel = [](float value) {
        const float clamped = value > 1.0f ? 1.0f : (value > 0.0f ? value : 0.0f);
        return static_cast<uint32_t>(std::lround(clamped * 255.0f));
    };
    return channel(color.a) << 24 | channel(color.r) << 16 | channel(color.g) << 8 | channel(color.b);
}

void KvLightMgr::SendAmbient() {
    if (mDevice) {
        mDevice->SetAmbient(PackAmbient(mAmbientSum));
    }
}

// Fills the slot's record from the entry and sends it. The record is kept even without a device,
// where GetDeviceLight can read it. Ambient entries and those without a slot are ignored, so
// callers may pass any entry.
void KvLightMgr::SetDeviceLight(KvLight* entry, bool objectSpace) {
    if (entry->mKind == KvLight::kAmbient || entry->mKind > KvLight::kSpotQuartic || !entry->mHasSlot) {
        return;
    }
    const auto slot = static_cast<uint32_t>(entry->mSlot) % kSlotCount;
    KvDeviceLight& record = mDeviceLights[slot];
    const bool point = entry->mKind >= KvLight::kPoint && entry->mKind <= KvLight::kPointQuartic;
    record.mType = entry->mKind == KvLight::kDirectional ? KvDeviceLight::kDirectional
                   : point                               ? KvDeviceLight::kPoint
                                                         : KvDeviceLight::kSpot;
    record.mDiffuse = entry->mDiffuse;
    record.mSpecular = entry->mSpecular;
    record.mAmbient = entry->mAmbient;
    record.mPosition = objectSpace ? entry->mObjectPosition : entry->mWorldPosition;
    // A point light shines all ways, so in world space it gets a fixed direction.
    record.mDirection = objectSpace ? entry->mObjectDirection
                        : point     ? KvVector3(0.0f, 0.0f, 1.0f)
                                    : entry->mWorldDirection;
    record.mRange = entry->mRange;
    record.mFalloff = 1.0f;
    // The entry's own coefficients and its kind's falloff do not go into the record: kPoint and
    // kPointQuartic send the same three values.
    record.mAttenuation0 = 1.0f;
    record.mAttenuation1 = 0.0f;
    record.mAttenuation2 = 0.0f;
    record.mTheta = entry->mConeAngle;
    record.mPhi = entry->mConeAngle;
    if (mDevice) {
        mDevice->SetLight(slot, record);
    }
}

// Expects the world placement of the room's frame. Positions lose the origin and are then turned;
// directions are only turned. The results go into the object fields, leaving the world fields
// intact for RestoreWorldLights.
void KvLightMgr::TransformLightsToObject(const KvVector3& origin, const KvMatrix33& rotation) {
    uint32_t left = mEnabledCount;
    // Ambient entries are in this list too and count towards the total, though SetDeviceLight
    // sends nothing for them.
    for (KvLight* entry = mEnabledHead; entry && left > 0; entry = entry->mNextEnabled, --left) {
        Vector3TimesMatrix33(entry->mObjectPosition, KvVector3::Subtract(entry->mWorldPosition, origin),
                             rotation);
        Vector3TimesMatrix33(entry->mObjectDirection, entry->mWorldDirection, rotation);
        SetDeviceLight(entry, true);
    }
}

// Has to follow TransformLightsToObject once the room is drawn; until then the slots hold
// room-space values, which would light world-space geometry from the wrong place.
void KvLightMgr::RestoreWorldLights() {
    uint32_t left = mEnabledCount;
    for (KvLight* entry = mEnabledHead; entry && left > 0; entry = entry->mNextEnabled, --left) {
        SetDeviceLight(entry, false);
    }
}
