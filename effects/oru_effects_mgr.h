#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "effects/oru_effect.h"
#include "foundation/maths/vector.h"
#include "foundation/strings/string.h"
#include "framework/interfaces/effects_mgr_interface.h"
#include "framework/managers/effects_mgr.h"

// The effects manager: muzzle flashes, decals, weather and particles.
// For now it counts the maps it was set up for, keeps the effect instances it is asked to make
// (a flying round's particles and light), and takes part in start-up, the frame and shut-down;
// its subsystem grows it here.
class OruEffectsMgr : public KvEffectsMgr, public OruDefaultEffectsMgr {
public:
    OruEffectsMgr();
    ~OruEffectsMgr() override;

    const char* GetClassName() const override { return "Effects"; }
    uint16_t GetClassId() const override { return 34; }

    void InitMapEffects() override { ++mMapSetups; }
    int32_t GetMapSetupCount() const { return mMapSetups; }

    // A kind the catalogue does not have is logged and makes nothing.
    OruEffect* CreateNodeEffect(const KvVector3& point, const KvVector3& direction, int32_t kind,
                                IKvNode* node, KvRenderRoom* room, const float values[9]) override;
    OruEffect* CreateLinkedEffect(const KvVector3& first, const KvVector3& second, int32_t kind,
                                  IKvNode* node, IKvNode* target, KvRenderRoom* room,
                                  const float values[9]) override;
    void DestroyEffect(OruEffect* effect, IKvNode* node) override;
    void SetEffectRoom(OruEffect* effect, KvRenderRoom* room) override;
    void StartEffect(OruEffect* effect, int32_t value) override;
    void GetEffectEmission(const OruEffect* effect, float values[2]) const override;
    void SetEffectEmission(OruEffect* effect, float first, float second) override;
    void SetEffectPoint(OruEffect* effect, const KvVector3& point) override;
    void SetEffectDuration(OruEffect* effect, float seconds) override;
    void DestroyModelEffects(IKvNode* node) override;

    // The instances alive, in the order made.
    const std::vector<std::unique_ptr<OruEffect>>& GetEffects() const { return mEffects; }

    // What the game asked of the effects it draws nothing of yet: the effects started in rooms
    // (400) and the weather (401, 0 none, 1 rain, 2 snow, with its level 0 to 2).
    struct StartedEffect {
        KvString mType;
        KvVector3 mPosition;
        KvVector3 mDirection;
        uint16_t mRoomId = 0;
    };
    const std::vector<StartedEffect>& GetStartedEffects() const { return mStartedEffects; }
    int32_t GetWeather() const { return mWeather; }
    int32_t GetWeatherLevel() const { return mWeatherLevel; }
    void HandleStartEffect(KvGameMessage* message);
    void HandleWeather(KvGameMessage* message);

protected:
    int32_t RegisterHandlers() override;

private:
    OruEffect* Keep(std::unique_ptr<OruEffect> effect);
    bool Owns(const OruEffect* effect) const;

    int32_t mMapSetups = 0;
    std::vector<std::unique_ptr<OruEffect>> mEffects;
    std::vector<StartedEffect> mStartedEffects;
    int32_t mWeather = 0;
    int32_t mWeatherLevel = 0;
};

// Filled by the composition root's wiring; the game manager owns the manager.
extern OruEffectsMgr* gOruEffectsMgr;
