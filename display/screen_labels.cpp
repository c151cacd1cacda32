/*
 * Draws text over the view: names above friends' heads, a label and range for the target under the
 * reticle, debug names, and a readout of the surface aimed at. OruLabelWorld asks the game and
 * copies each controller into an OruLabelSubject, so the drawing code works on plain values. Draw
 * is the way in: the display switches and the IFF level decide which passes run, and its result
 * tells whether a friend is targeted. The passes over subjects skip those marked gone and test
 * that a point is ahead before projecting it.
 */
#include "display/screen_labels.h"

#include <algorithm>
#include <cstdio>

#include "data/files/actor_file.h"
#include "display/display_switches.h"
#include "display/hud/hud_primitives.h"
#include "display/hud/hud_world.h"
#include "framework/interfaces/font_mgr_interface.h"
#include "framework/interfaces/simulation_mgr_interface.h"
#include "framework/objects/game_object_mgr.h"
#include "framework/options/options.h"
#include "render/camera/camera.h"
#include "render/objects/sub_mesh.h"
#include "simulation/oru_sim_controller.h"
#include "state/default_state_mgr.h"
#include "state/records/game_records.h"
#include "state/state_mgr.h"

// Indexed by the material number of the surface pick, so the order matters. If the count grows
// without a new name, the last entries become null pointers and DrawSurfaceReadout would build
// text from them.
const char* const OruScreenLabels::kSurfaceMaterialNames[kSurfaceMaterialCount] = {
    "None",        "Carpet",     "Concrete",  "Wood",        "Metal",
    "Asphalt",     "Sand",       "LowGrass",  "HighGrass",   "Puddle",
    "Water",       "Drywall",    "ThinMetal", "ThickMetal",  "MetalGasTank",
    "SteamPipe",   "Electrical", "Snow",      "SafetyGlass", "BulletResistantGlass",
    "Ice",         "Mud",        "Glass",     "Foliage",     "Gravel",
    "BrokenGlass", "HeavyWood"};

namespace {

KvFont* LabelFont() {
    return gIKvFontMgr->GetFont(1);
}

// x and y are fractions of the screen, 0.5 being the middle, whereas DrawAtPixel takes pixels.
void DrawAtFraction(const KvWString& text, float x, float y, uint32_t argb, KvFont* font) {
    gIKvFontMgr->DrawTextNormalized(text.Units(), x, y, argb, font, 0, 0, 0);
}

// The casts cut toward zero: 103.7 becomes 103, and -3.7 becomes -3.
void DrawAtPixel(const KvWString& text, float x, float y, uint32_t argb, KvFont* font) {
    // Whole pixels, as the text's glyphs are.
    gIKvFontMgr->DrawText(text.Units(), static_cast<float>(static_cast<int32_t>(x)),
                          static_cast<float>(static_cast<int32_t>(y)), argb, font, 0, 0, 0);
}

// The format must take exactly one double. With "%3.1f M" a value of 5 gives "5.0 M"; text longer
// than 31 characters is cut and still terminated.
KvWString Formatted(const char* format, float value) {
    char text[32];
    std::snprintf(text, sizeof text, format, static_cast<double>(value));
    return KvWString(text);
}

OruLabelSubject SubjectOf(IOruSimController& controller) {
    OruLabelSubject subject;
    const OruSimController* concrete = controller.GetOruSimController();
    const KvGameObject* object =
        gKvGameObjectMgr ? gKvGameObjectMgr->GetObject(controller.GetControllerId()) : nullptr;
    // The controller counts only if the object manager still finds this very object under its id.
    // No object, another object under the id, or no manager at all marks the subject as gone.
    subject.mGone = controller.IsRemoved() || !concrete || object != concrete;
    if (subject.mGone) {
        // The other fields keep their defaults here, so readers must test mGone before using them.
        return subject;
    }
    ISimHuman* human = controller.IsHuman() ? controller.GetHuman() : nullptr;
    // The head position, human name and refugee mark are filled in only when this is true.
    subject.mHuman = human != nullptr;
    // Holds the dead state, which DrawDebugNames shows as a corpse.
    subject.mConditionRed = controller.IsDead();
    subject.mActive = concrete->IsActive();
    subject.mCompany = controller.GetCompanyIndex();
    subject.mPosition = controller.GetPosition();
    subject.mName = controller.GetControllerName();
    subject.mSecondaryName = controller.GetSecondaryName();
    if (human) {
        subject.mHeadPosition = human->GetEyePoint();
        subject.mHumanName = human->GetDisplayName();
        const ActorFile* actor = human->GetActorData();
        subject.mRefugee = actor && actor->mActorName.EqualsChars(kKvRefugeeActorName.Chars());
    }
    return subject;
}

} // namespace

OruLabelWorld& OruLabelWorld::Game() {
    static OruLabelWorld game;
    return game;
}

int32_t OruLabelWorld::GetIffOption() const {
    const OruOptions* options = gIOruStateMgr->GetOruOptions();
    // Without options the level is 1, which allows the target label but not the names over heads.
    return options ? options->mIFFType : 1;
}

bool OruLabelWorld::IsMultiplayer() const {
    return gIOruStateMgr->IsMultiplayer();
}

int32_t OruLabelWorld::GetLobbyIff() const {
    const OruGameInfo* info = gIOruStateMgr->GetOruGameInfo();
    // Without game information the lobby's limit is 0, and GetIffLevel then gives 0 for any option
    // that is not negative.
    return info ? info->mIFF : 0;
}

KvColor OruLabelWorld::GetIffColor() const {
    return OruHudWorld::Game().GetFriendColor();
}

// The company is written only when the result is true.
bool OruLabelWorld::GetPlayerCompany(int32_t& company) const {
    OruSimController* player = gIOruSimulationMgr->GetPlayerController();
    if (!player) {
        return false;
    }
    company = player->GetCompanyIndex();
    return true;
}

bool OruLabelWorld::GetTargetUnderReticle(OruLabelSubject& target, bool& friendly, float& range) const {
    OruSimController* player = gIOruSimulationMgr->GetPlayerController();
    if (!player) {
        return false;
    }
    // Cleared before the pick so that both have a defined value whatever it finds. The target is
    // filled only on success.
    friendly = false;
    range = 0.0f;
    IOruSimController* picked = gIOruSimulationMgr->PickTarget(player, friendly, range);
    if (!picked) {
        return false;
    }
    target = SubjectOf(*picked);
    return true;
}

bool OruLabelWorld::GetSurfaceUnderReticle(uint32_t& flags, float& distance, uint32_t& material,
                                           KvString& objectName) const {
    OruSimController* player = gIOruSimulationMgr->GetPlayerController();
    // With no player the pick is not run, and the outputs keep the caller's values.
    return player && gIOruSimulationMgr->PickSurface(player, flags, distance, material, objectName);
}

void OruLabelWorld::GetSubjects(std::vector<OruLabelSubject>& out) const {
    out.clear();
    OruSimController* tail = gIOruSimulationMgr->GetControllerListTail();
    OruSimController* head = gIOruSimulationMgr->GetControllerListHead();
    // Head and tail only mark the ends and are not subjects: head, A, B, tail gives A and B, and a
    // head directly followed by the tail gives none. Gone controllers are included, so callers
    // filter them.
    for (OruSimController* c = head ? head->mNext : nullptr; c && c != tail; c = c->mNext) {
        out.push_back(SubjectOf(*c));
    }
}

OruScreenLabels::OruScreenLabels(const OruLabelWorld& world, const KvCamera& camera, int32_t width,
                                 int32_t height)
    : mWorld(world), mCamera(camera), mWidth(std::max(width, 1)), mHeight(std::max(height, 1)) {}

// In multiplayer the lower of the two settings wins: an option of 2 in a lobby set to 1 gives 1,
// so a player can show less than the lobby allows but not more.
int32_t OruScreenLabels::GetIffLevel() const {
    const int32_t option = mWorld.GetIffOption();
    return mWorld.IsMultiplayer() ? std::min(option, mWorld.GetLobbyIff()) : option;
}

// The target label and the readout are drawn at the HUD's whole-pixel scale; the names over heads
// keep the font's own.
float OruScreenLabels::HudTextScaleX() const {
    // The division is between integers on purpose, to keep whole steps: 1920 by 1080 gives 3
    // across and 2 down.
    return static_cast<float>(mWidth / 640);
}

float OruScreenLabels::HudTextScaleY() const {
    return static_cast<float>(mHeight / 480);
}

// Debug names and the surface readout depend on their switches alone, not on hudVisible. The
// result can be true only if the target label was drawn in this call.
bool OruScreenLabels::Draw(bool hudVisible, bool reticleMode3) const {
    if (gKvDisplaySwitches.mDebugNames) {
        DrawDebugNames();
    }
    bool friendTarget = false;
    if (hudVisible) {
        const int32_t level = GetIffLevel();
        // Debug names already label the same people, so the two are not drawn over each other.
        if (level == 2 && !gKvDisplaySwitches.mDebugNames) {
            DrawFriendlyNames();
        }
        if (level >= 1 || reticleMode3) {
            friendTarget = DrawTargetLabel(reticleMode3);
        }
    }
    if (gKvDisplaySwitches.mTextureReadout) {
        DrawSurfaceReadout();
    }
    return friendTarget;
}

// The sign of the dot product tells front from back: facing (0, 1, 0), an offset of (3, 5, 0)
// gives 5 and is ahead, while (3, -5, 0) gives -5. A point level with the camera gives 0 and does
// not count.
bool OruScreenLabels::IsAhead(const KvVector3& point) const {
    return KvVector3::Dot(point - mCamera.mWorldPosition, mCamera.mDirection) > 0.0f;
}

// The point is a copy, so the lift in world units leaves the caller's position alone. Nothing here
// rejects a point behind the camera; callers check IsAhead first.
void OruScreenLabels::ProjectFrom(KvVector3 point, float lift, float& x, float& y) const {
    point.z += lift;
    float projected[4] = {};
    mCamera.ProjectToScreen(point, projected);
    x = projected[0];
    y = projected[1];
}

bool OruScreenLabels::DrawTargetLabel(bool reticleMode3) const {
    OruLabelSubject target;
    bool friendly = false;
    float range = 0.0f;
    KvFont* font = LabelFont();
    if (!font || !mWorld.GetTargetUnderReticle(target, friendly, range) || target.mGone) {
        return false;
    }
    // Set before the line height and text width are read, since the centring needs the sizes of
    // the scaled text, and kept in a named object so it lasts until the drawing is done.
    const HudFontScale scaled(font, HudTextScaleX(), HudTextScaleY());
    const float width = static_cast<float>(mWidth);
    const float height = static_cast<float>(mHeight);
    const float line = font->GetLineHeight();
    const bool rangeOn = gKvDisplaySwitches.mRangeReadout != 0;
    bool friendTarget = false;
    if ((friendly || rangeOn) && target.mHuman) {
        const KvWString text = friendly ? target.mHumanName : KvWString(target.mName);
        const uint32_t color = friendly ? KvPackColor(mWorld.GetIffColor()) : kTargetOrange;
        // Set before the text is tested, so a friend counts as targeted even when his name is not
        // drawn here.
        friendTarget = friendly;
        // A friend standing up has his name over his head already.
        const bool headLabelled = GetIffLevel() == 2 && !target.mConditionRed && !target.mRefugee;
        if (text.Length() > 0 && !headLabelled) {
            // Half the width in whole pixels, turned into a fraction below: text 101 wide gives
            // 50, and on a screen 1000 wide it starts at 0.5 - 0.05 = 0.45.
            const int32_t half = static_cast<int32_t>(font->GetTextWidth(text.Units())) / 2;
            DrawAtFraction(text, 0.5f - static_cast<float>(half) / width, 0.65f - line * 0.5f / height, color,
                           font);
        }
    }
    // Stands outside the test for a human, so the range also shows for other targets.
    if (rangeOn || reticleMode3) {
        DrawAtFraction(Formatted("%3.1f M", range), HudSnapCentreX(0.56f), 0.5f - line * 0.5f / height,
                       kTargetOrange, font);
    }
    return friendTarget;
}

void OruScreenLabels::DrawFriendlyNames() const {
    int32_t company = 0;
    KvFont* font = LabelFont();
    if (!font || !mWorld.GetPlayerCompany(company)) {
        return;
    }
    // The factor is 5/480: 5 pixels at a height of 480 and 10 at 960, plus one line so the text
    // sits above the point.
    const float lift = static_cast<float>(mHeight) * 0.010416667f + font->GetLineHeight();
    const uint32_t color = KvPackColor(mWorld.GetIffColor());
    std::vector<OruLabelSubject> subjects;
    mWorld.GetSubjects(subjects);
    for (const OruLabelSubject& member : subjects) {
        // mGone and mHuman come first because the head position means something only after both
        // have passed.
        if (member.mGone || !member.mHuman || member.mConditionRed || member.mCompany != company ||
            !member.mActive || member.mRefugee || !IsAhead(member.mHeadPosition)) {
            continue;
        }
        float x = 0.0f;
        float y = 0.0f;
        ProjectFrom(member.mHeadPosition, 0.15f, x, y);
        // Centred on the head: a name 80 wide over x = 400 starts at 360.
        DrawAtPixel(member.mHumanName, x - font->GetTextWidth(member.mHumanName.Units()) * 0.5f, y - lift,
                    color, font);
    }
}

void OruScreenLabels::DrawDebugNames() const {
    KvFont* font = LabelFont();
    if (!font) {
        return;
    }
    std::vector<OruLabelSubject> subjects;
    mWorld.GetSubjects(subjects);
    for (const OruLabelSubject& subject : subjects) {
        if (subject.mGone || !subject.mHuman) {
            continue;
        }
        const KvVector3 offset = subject.mPosition - mCamera.mWorldPosition;
        // Compares squares to spare a root, so a limit of 2500 means 50 units. Written as a
        // negated less-than, it also skips a distance that is not a number.
        if (!(KvVector3::Dot(offset, offset) < gKvDisplaySwitches.mLabelRangeSquared) ||
            !IsAhead(subject.mPosition)) {
            continue;
        }
        // A subject that is alive but inactive is not standing either, so it is labelled as a
        // corpse and needs the corpse switch.
        const bool standing = !subject.mConditionRed && subject.mActive;
        if (!standing && !gKvDisplaySwitches.mCorpseLabels) {
            continue;
        }
        KvWString text(subject.mName);
        if (standing && subject.mSecondaryName.Length() > 0) {
            text = text + "(" + KvWString(subject.mSecondaryName) + ")";
        } else if (!standing) {
            text = text + "'s corpse";
        }
        float x = 0.0f;
        float y = 0.0f;
        // Measured from the subject's position and not the eye point, so a standing subject needs
        // the larger lift. The text starts at the projected x and is not centred.
        ProjectFrom(subject.mPosition, standing ? 2.0f : 0.5f, x, y);
        DrawAtPixel(text, x, y, kDebugGreen, font);
    }
}

void OruScreenLabels::DrawSurfaceReadout() const {
    uint32_t flags = 0;
    float distance = 0.0f;
    uint32_t material = 0;
    KvString objectName("");
    KvFont* font = LabelFont();
    if (!font || !mWorld.GetSurfaceUnderReticle(flags, distance, material, objectName)) {
        return;
    }
    // A number past the table names no surface this game knows.
    if (material >= kSurfaceMaterialCount) {
        return;
    }
    const HudFontScale scaled(font, HudTextScaleX(), HudTextScaleY());
    const float x = HudSnapCentreX(0.5625f);
    // The rows lie 0.03125 of the height apart, from 0.40625 down to 0.5625, and share one x.
    const auto line = [&](const KvWString& text, float v) {
        DrawAtFraction(text, x, HudSnapCentreY(v), kTargetOrange, font);
    };
    // SOLID uses the row of GRENADE, but the two cannot meet because this needs all bits clear.
    // Flags of 5 show GUNSHOT and LOS with that row left empty.
    if (flags == 0) {
        line(KvWString("SOLID"), 0.5f);
    }
    if (flags & 1u) {
        line(KvWString("GUNSHOT"), 0.46875f);
    }
    if (flags & 2u) {
        line(KvWString("GRENADE"), 0.5f);
    }
    if (flags & 4u) {
        line(KvWString("LOS"), 0.53125f);
    }
    line(KvWString(kSurfaceMaterialNames[material]), 0.4375f);
    line(Formatted("%3.1f", distance), 0.5625f);
    if (objectName.Length() > 0) {
        line(KvWString(objectName), 0.40625f);
    }
}
