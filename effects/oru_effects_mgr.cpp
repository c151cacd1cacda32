/*
 * Keeps the effect instances the game asks for and records the start-effect and weather messages
 * it receives. Creation looks up the kind's asset in the catalogue, fills an instance and hands
 * back a plain pointer, while the manager's list stays the owner. Later calls pass that pointer
 * back, and it is checked against the list before anything is read or changed. Message handlers
 * check the parameters first and then store the values for the getters.
 */
#include "effects/oru_effects_mgr.h"

#include <algorithm>

#include "effects/catalogue/effect_manager.h"
#include "foundation/diagnostics/log_stream.h"
#include "foundation/memory/class_ids.h"
#include "framework/messages/game_message.h"
#include "framework/messages/message_ids.h"
#include "framework/messages/message_params.h"

OruEffectsMgr* gOruEffectsMgr = nullptr;

namespace {

// Fills the part common to both sorts of effect. A null values pointer leaves the nine values at
// zero; otherwise it must point to at least nine floats. The asset's characters are not copied, so
// they have to outlive the effect.
std::unique_ptr<OruEffect> EffectsMake(bool linked, int32_t kind, const char* asset, IKvNode* node,
                                       KvRenderRoom* room, const float values[9]) {
    auto effect = std::make_unique<OruEffect>();
    effect->mLinked = linked;
    effect->mKind = kind;
    effect->mAsset = asset;
    effect->mNode = node;
    effect->mRoom = room;
    if (values) {
        std::copy(values, values + 9, effect->mValues);
    }
    return effect;
}

} // namespace

OruEffectsMgr::OruEffectsMgr() = default;

OruEffectsMgr::~OruEffectsMgr() = default;

// The list holds pointers to separately allocated effects, so the returned address stays good when
// the list grows or other effects are erased.
OruEffect* OruEffectsMgr::Keep(std::unique_ptr<OruEffect> effect) {
    mEffects.push_back(std::move(effect));
    return mEffects.back().get();
}

// Compares addresses without following the pointer, so asking about an effect already destroyed is
// allowed. Null is never owned. The search is linear in the number of effects alive.
bool OruEffectsMgr::Owns(const OruEffect* effect) const {
    return effect &&
           std::any_of(mEffects.begin(), mEffects.end(),
                       [effect](const std::unique_ptr<OruEffect>& kept) { return kept.get() == effect; });
}

// For a node effect mFirst holds the point and mSecond the direction, and mTarget stays null. The
// kind is checked before anything is allocated.
OruEffect* OruEffectsMgr::CreateNodeEffect(const KvVector3& point, const KvVector3& direction, int32_t kind,
                                           IKvNode* node, KvRenderRoom* room, const float values[9]) {
    const char* model = EffectManager::GetNodeEffectModel(kind);
    if (!model) {
        KvLog("OruEffectsMgr: no node effect of kind ", kind, ", none made");
        return nullptr;
    }
    std::unique_ptr<OruEffect> effect = EffectsMake(false, kind, model, node, room, values);
    effect->mFirst = point;
    effect->mSecond = direction;
    return Keep(std::move(effect));
}

OruEffect* OruEffectsMgr::CreateLinkedEffect(const KvVector3& first, const KvVector3& second, int32_t kind,
                                             IKvNode* node, IKvNode* target, KvRenderRoom* room,
                                             const float values[9]) {
    const char* texture = EffectManager::GetLinkedEffectTexture(kind);
    if (!texture) {
        KvLog("OruEffectsMgr: no linked effect of kind ", kind, ", none made");
        return nullptr;
    }
    std::unique_ptr<OruEffect> effect = EffectsMake(true, kind, texture, node, room, values);
    effect->mFirst = first;
    effect->mSecond = second;
    effect->mTarget = target;
    return Keep(std::move(effect));
}

// Erasing frees the effect. A null or unknown pointer matches nothing, so a second destroy of the
// same pointer leaves the list unchanged.
void OruEffectsMgr::DestroyEffect(OruEffect* effect, IKvNode* node) {
    (void)node;
    mEffects.erase(
        std::remove_if(mEffects.begin(), mEffects.end(),
                       [effect](const std::unique_ptr<OruEffect>& kept) { return kept.get() == effect; }),
        mEffects.end());
}

void OruEffectsMgr::SetEffectRoom(OruEffect* effect, KvRenderRoom* room) {
    if (Owns(effect)) {
        effect->mRoom = room;
    }
}

void OruEffectsMgr::StartEffect(OruEffect* effect, int32_t value) {
    if (Owns(effect)) {
        effect->mStarted = true;
        effect->mStartValue = value;
    }
}

// Both values are always written: an effect that is not in the list reports 0 and 0, not the full
// rate of 1 a new one starts with.
void OruEffectsMgr::GetEffectEmission(const OruEffect* effect, float values[2]) const {
    const bool owned = Owns(effect);
    values[0] = owned ? effect->mEmission[0] : 0.0f;
    values[1] = owned ? effect->mEmission[1] : 0.0f;
}

void OruEffectsMgr::SetEffectEmission(OruEffect* effect, float first, float second) {
    if (Owns(effect)) {
        effect->mEmission[0] = first;
        effect->mEmission[1] = second;
    }
}

void OruEffectsMgr::SetEffectPoint(OruEffect* effect, const KvVector3& point) {
    if (Owns(effect)) {
        effect->mFirst = point;
    }
}

void OruEffectsMgr::SetEffectDuration(OruEffect* effect, float seconds) {
    if (Owns(effect)) {
        // Stored in milliseconds: 1.5 seconds becomes 1500.
        effect->mDuration = seconds * 1000.0f;
    }
}

void OruEffectsMgr::DestroyModelEffects(IKvNode* node) {
    // Effects may be made without a node, and a null here would match all of the unlinked ones, so
    // it returns early.
    if (!node) {
        return;
    }
    mEffects.erase(std::remove_if(mEffects.begin(), mEffects.end(),
                                  [node](const std::unique_ptr<OruEffect>& kept) {
                                      // Linked effects stay even when they hang on this node; they
                                      // go only through DestroyEffect or with the manager.
                                      return !kept->mLinked && kept->mNode == node;
                                  }),
                   mEffects.end());
}

int32_t OruEffectsMgr::RegisterHandlers() {
    // A nonzero code is a failure and is returned at once, in which case the weather handler is
    // not registered.
    if (int32_t code =
            RegisterHandler<OruEffectsMgr>(kMsgID_StartEffect, this, &OruEffectsMgr::HandleStartEffect, 0)) {
        return code;
    }
    return RegisterHandler<OruEffectsMgr>(kMsgID_Weather, this, &OruEffectsMgr::HandleWeather, 0);
}

void OruEffectsMgr::HandleStartEffect(KvGameMessage* message) {
    // The check has to come first, as the reads below take each parameter by position and type.
    if (!KvHasParams(message, {kClassId_KvStr, kClassId_KvFloat3, kClassId_KvFloat3, kClassId_KvUShort},
                     "OruEffectsMgr::HandleStartEffect")) {
        return;
    }
    StartedEffect effect;
    const char* type = message->GetParam(0)->GetStr();
    effect.mType = KvString(type ? type : "");
    const float* at = message->GetParam(1)->GetFloat3();
    const float* direction = message->GetParam(2)->GetFloat3();
    effect.mPosition = KvVector3(at[0], at[1], at[2]);
    effect.mDirection = KvVector3(direction[0], direction[1], direction[2]);
    effect.mRoomId = message->GetParam(3)->GetUShort();
    // Drawing nothing yet, it keeps the last few only.
    if (mStartedEffects.size() == 64) {
        // Dropping the oldest before adding keeps the list at 64 at most: the 65th start pushes
        // out the first.
        mStartedEffects.erase(mStartedEffects.begin());
    }
    mStartedEffects.push_back(effect);
}

void OruEffectsMgr::HandleWeather(KvGameMessage* message) {
    if (!KvHasParams(message, {kClassId_KvInt, kClassId_KvFloat, kClassId_KvFloat},
                     "OruEffectsMgr::HandleWeather")) {
        return;
    }
    mWeather = message->GetParam(0)->GetInt();
    const float intensity = message->GetParam(1)->GetFloat();
    // Both bounds belong to the middle level: 0.33 and 0.67 give 1, while 0.2 gives 0 and 0.8
    // gives 2. The level is set from the intensity even when the weather is 0.
    mWeatherLevel = intensity < 0.33f ? 0 : intensity <= 0.67f ? 1 : 2;
}
