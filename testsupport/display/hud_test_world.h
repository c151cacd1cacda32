/*
 * Lets a test drive a HUD without a running game, and check the pixels it draws. The test sets
 * public fields, which the overrides hand back. It enters its soldiers in mHumans by id and lists
 * the team's ids in mTeam, so a HUD gets from a place in the team to an id, and from the id to the
 * soldier. The art class paints source pictures, while the two colour helpers work out an expected
 * pixel and compare it with a drawn one.
 */
#pragma once

// A HUD's view of the game that the test sets: soldiers by id, one fire team, the view's
// switches; and a soldier whose place, posture, condition and kit the test sets.

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <vector>

#include "data/files/inventory.h"
#include "display/hud/hud_world.h"
#include "foundation/maths/maths.h"
#include "simulation/oru_sim_controller.h"

// Its company, platoon and team are fixed at 0, the one team HudTestWorld gives members to.
// Requests such as a reload are accepted and change nothing.
class HudTestHuman final : public ISimHuman {
public:
    ISimHuman* GetHuman() override { return this; }
    bool IsDead() const override { return mDead; }
    bool IsWounded() const override { return mWounded; }
    int32_t GetCompanyIndex() const override { return 0; }
    int32_t GetPlatoonIndex() const override { return 0; }
    int32_t GetTeamIndex() const override { return 0; }
    int32_t GetMemberIndex() const override { return mMember; }
    int32_t GetPosture() const override { return mPosture; }
    KvWString GetDisplayName() const override { return mName; }
    Inventory* GetInventory() override { return &mInventory; }
    uint8_t GetCurrentSlot() const override { return mSlot; }
    bool HoldsWeaponMotionType5() const override { return mMotionType5; }
    bool IsUsingDeviceInSlot1() const override { return mDeviceInSlot1; }
    bool IsAttachedToController() const override { return mAttached; }
    void RequestReload() override {}
    void SetDetailLevel(int32_t) override {}
    void ClearFireTeamReference(const OruSimController*) override {}
    ShooterRecord GetShooterRecord() const override { return {}; }

    bool mDead = false;
    bool mWounded = false;
    int32_t mMember = 0;
    int32_t mPosture = 0;
    KvWString mName{"Pte Doe"};
    Inventory mInventory;
    uint8_t mSlot = 0;
    bool mMotionType5 = false;
    bool mDeviceInSlot1 = false;
    bool mAttached = false;
};

class HudTestWorld final : public OruHudWorld {
public:
    int32_t GetViewedId() const override { return mViewed; }
    ISimHuman* GetHuman(int32_t objectId) const override {
        const auto found = mHumans.find(objectId);
        return found == mHumans.end() ? nullptr : found->second;
    }
    int32_t GetFireTeamSize(int32_t company, int32_t platoon, int32_t fireTeam) const override {
        // Any other team counts as empty, which also makes GetFireTeamMemberId answer -1 for it.
        return company == 0 && platoon == 0 && fireTeam == 0 ? static_cast<int32_t>(mTeam.size()) : 0;
    }
    int32_t GetFireTeamMemberId(int32_t company, int32_t platoon, int32_t fireTeam,
                                int32_t member) const override {
        // The size check covers the team as well as the member. With mTeam holding 7 and 9, member
        // 1 of team 0, 0, 0 gives 9 and member 2 gives -1.
        if (member < 0 || member >= GetFireTeamSize(company, platoon, fireTeam)) {
            return -1;
        }
        return mTeam[static_cast<size_t>(member)];
    }
    bool GetLocalFireTeam(int32_t& company, int32_t& platoon, int32_t& fireTeam) const override {
        // The three numbers are written even when the result is false.
        company = mLocalTeam[0];
        platoon = mLocalTeam[1];
        fireTeam = mLocalTeam[2];
        return mLocalTeamKnown;
    }
    bool IsMultiplayer() const override { return mMultiplayer; }
    int32_t GetActivationState(int32_t) const override { return mActivation; }
    int32_t GetTeamColorCode() const override { return mTeamColor; }
    KvWString GetPlaceName() const override { return mPlace; }
    bool IsNightVisionOn() const override { return mNight; }
    bool IsCommandModeVisible() const override { return mCommandMode; }
    bool IsReticleAllowed() const override { return mFirstPerson; }
    bool GetAimPoint(KvVector3& out) const override {
        // The point is fixed and written even when mAimValid is false; only the result tells the
        // two cases apart.
        out = KvVector3(1.0f, 2.0f, 3.0f);
        return mAimValid;
    }
    bool ProjectToScreenFraction(const KvVector3&, float& x, float& y) const override {
        // The point passed in is ignored: mProjected alone decides where it lands, by default the
        // middle of the screen.
        x = mProjected[0];
        y = mProjected[1];
        return true;
    }
    float GetFieldOfView() const override { return mFov; }
    bool IsReticleViewMode0() const override { return mMode0; }
    bool IsFriendUnderReticle() const override { return mFriend; }
    KvColor GetReticleColor() const override { return mReticleColor; }
    KvColor GetFriendColor() const override {
        KvColor color;
        color.SetFromBytes(160, 200, 255, 255);
        return color;
    }

    // The pointers are not owned, so each soldier must outlive its use through this map.
    std::map<int32_t, ISimHuman*> mHumans;
    int32_t mViewed = -1;
    std::vector<int32_t> mTeam;
    bool mLocalTeamKnown = true;
    int32_t mLocalTeam[3] = {0, 0, 0};
    bool mMultiplayer = false;
    int32_t mActivation = 1;
    int32_t mTeamColor = 0;
    KvWString mPlace;
    bool mNight = false;
    bool mCommandMode = false;
    bool mFirstPerson = true;
    bool mAimValid = false;
    float mProjected[2] = {0.5f, 0.5f};
    float mFov = kHalfPi;
    bool mMode0 = false;
    bool mFriend = false;
    KvColor mReticleColor{1.0f, 1.0f, 1.0f, 1.0f};
};

// The flat colours the tests paint their art in, as ARGB.
inline constexpr uint32_t kWhite = 0xFFFFFFFFu;
inline constexpr uint32_t kBlack = 0xFF000000u;
inline constexpr uint32_t kRed = 0xFFFF0000u;
inline constexpr uint32_t kGreen = 0xFF00FF00u;
inline constexpr uint32_t kBlue = 0xFF0000FFu;
inline constexpr uint32_t kYellow = 0xFFFFFF00u;
inline constexpr uint32_t kCyan = 0xFF00FFFFu;
inline constexpr uint32_t kMagenta = 0xFFFF00FFu;

// The texel colour times the vertex colour, as the blend of an opaque texel leaves it.
inline uint32_t HudTinted(uint32_t argb, int r, int g, int b) {
    const auto channel = [](uint32_t texel, int tint) {
        // Adding 127 rounds to the nearest value instead of down: 200 times 130 is 26000, which
        // gives 102 where plain division gives 101. Tints must stay within 0 to 255, or the result
        // spills into the next channel.
        return static_cast<uint32_t>((texel * tint + 127) / 255);
    };
    // The result is opaque whatever alpha the texel had.
    return 0xFF000000u | channel((argb >> 16) & 0xFF, r) << 16 | channel((argb >> 8) & 0xFF, g) << 8 |
           channel(argb & 0xFF, b);
}

// Compares red, green and blue only; alpha, in the top eight bits, is not looked at. Each channel
// may differ by up to 3, so 100 matches 103 but not 104.
inline bool HudNear(uint32_t a, uint32_t b) {
    for (int shift = 0; shift < 24; shift += 8) {
        // The casts to int come before the subtraction, since an unsigned difference would wrap
        // round when b is the larger.
        if (std::abs(static_cast<int>((a >> shift) & 0xFF) - static_cast<int>((b >> shift) & 0xFF)) > 3) {
            return false;
        }
    }
    return true;
}

// A picture of `width` x `height` clear pixels with flat cells painted in.
class HudTestArt {
public:
    HudTestArt(uint32_t width, uint32_t height) : mWidth(width), mPixels(width * height, 0u) {}
    // Right and bottom are exclusive, so Fill(0, 0, 2, 1, kRed) paints two pixels. Nothing is
    // clipped: the caller must keep right within the width and bottom within the height. Later
    // fills paint over earlier ones, and the returned reference lets calls be chained.
    HudTestArt& Fill(uint32_t left, uint32_t top, uint32_t right, uint32_t bottom, uint32_t argb) {
        for (uint32_t y = top; y < bottom; ++y) {
            for (uint32_t x = left; x < right; ++x) {
                // Rows are stored top to bottom without padding: in a picture 8 wide, x 3 and y 2
                // is pixel 19.
                mPixels[y * mWidth + x] = argb;
            }
        }
        return *this;
    }
    const std::vector<uint32_t>& Pixels() const { return mPixels; }

private:
    uint32_t mWidth;
    std::vector<uint32_t> mPixels;
};
