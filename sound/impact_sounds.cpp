/*
 * Chooses and places the sounds of bullet hits, explosions, fires, breaking glass and passing
 * shots. Free functions map a material, effect type, pane size or draw to a file and hold no
 * state; the OruSoundMgr methods add the random draws, the delay and the room, and hand the result
 * to PlaySoundAtDelayed, or to a sound object for fires. The two shot handlers read their message
 * and pass shooter and line to PlayFlyBy, which keeps the listener in mShotListener between shots.
 */
#include "sound/impact_sounds.h"

#include <cmath>
#include <cstring>
#include <new>

#include "foundation/diagnostics/log_stream.h"
#include "foundation/memory/class_ids.h"
#include "foundation/memory/typed_values.h"
#include "framework/interfaces/simulation_mgr_interface.h"
#include "framework/managers/game_state_view.h"
#include "framework/messages/game_message.h"
#include "framework/messages/message_ids.h"
#include "framework/messages/message_params.h"
#include "framework/objects/game_object.h"
#include "framework/objects/game_object_mgr.h"
#include "simulation/oru_sim_controller.h"
#include "sound/sound_mgr.h"

namespace {

// ImpactPick indexes these tables by the same draw that decided on a ricochet, so changing a
// length or an order changes which file a given draw plays.
const char* const kWoodRicochets[] = {"e_bullet_wric.wav", "e_bullet_wric2.wav", "e_bullet_wric3.wav",
                                      "e_bullet_ric2.wav"};
const char* const kStoneRicochets[] = {"e_bullet_sric1.wav", "e_bullet_sric2.wav", "e_bullet_rich1.wav"};
const char* const kSandRicochets[] = {"e_bullet_rich.wav", "e_bullet_rich1.wav", "e_bullet_dric2.wav"};
const char* const kMetalRicochets[] = {"e_bullet_mric1.wav", "e_bullet_mric2.wav", "e_bullet_mric3.wav",
                                       "e_bullet_ric2.wav"};
const char* const kDirtRicochets[] = {"e_bullet_dric.wav", "e_bullet_dric1.wav", "e_bullet_dric2.wav",
                                      "e_bullet_ric1.wav"};
const char* const kGlassFiles[] = {"a_smglass1.wav",  "a_smglass2.wav",  "a_smglass3.wav",
                                   "a_medglass1.wav", "a_medglass2.wav", "a_medglass3.wav",
                                   "a_lgglass1.wav",  "a_lgglass2.wav",  "a_lgglass3.wav"};
const char* const kFlyByFiles[] = {"e_bullet_wiz1.wav", "e_bullet_wiz2.wav", "e_bullet_wiz3.wav",
                                   "e_bullet_wiz4.wav"};

// One-shots start a little after the effect, so that the flash comes before the bang.
constexpr float kOneShotLag = 0.15f;
constexpr float kGlassDelay = 0.15f;

// The remainder keeps the index inside the table. Draws 1 to 20 spread evenly over four files,
// five each; draws 1 to 25 give index 1 seven of them and the others six.
template <size_t N> const char* ImpactPick(const char* const (&table)[N], int32_t r100) {
    return table[static_cast<size_t>(r100) % N];
}

bool ImpactFinite(const KvVector3& v) {
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

// The vector of parameter `index`; false when it is none (`present` false too) or not finite.
bool ImpactReadVector(const KvGameMessage* message, int32_t index, KvVector3& out, bool& present) {
    const KvObject* param = message->GetParam(index);
    // A firefight sends thousands: the value classes the messages are built of are read by their
    // typed id, the rest as any object answers.
    const float* v = !param ? nullptr
                     : param->GetTypedClassId() == kClassId_KvFloat3
                         ? static_cast<const KvFloat3*>(param)->mValue
                         : param->GetFloat3();
    // Set before the finite check, so a caller can tell a vector with a NaN or infinity (present,
    // false returned) from a parameter that holds none.
    present = v != nullptr;
    if (!v) {
        return false;
    }
    out = KvVector3(v[0], v[1], v[2]);
    return ImpactFinite(out);
}

// The shooter of a shot message; false, with the log line of a message of the wrong shape, when
// parameter 0 is not one.
bool ImpactReadShooter(const KvGameMessage* message, const char* origin, int32_t& shooter) {
    const KvObject* param = message->GetParam(0);
    if (param && param->GetTypedClassId() == kClassId_KvLong) {
        shooter = static_cast<const KvLong*>(param)->mValue;
        return true;
    }
    // A value with another typed id still counts when its class id is that of KvLong, and is then
    // read through GetLong.
    if (!param || param->GetClassId() != kClassId_KvLong) {
        KvLog(origin, ": message ", message->GetId(), " lacks its parameters, dropped");
        return false;
    }
    shooter = param->GetLong();
    return true;
}

} // namespace

// One draw settles both whether the hit is a ricochet and which one. Up to the material's limit it
// picks from the table, above it the plain hit plays, in two of the groups in one of two forms by
// variant. For material 1 a draw of 7 gives 7 % 4 = 3, e_bullet_ric2.wav, and 21 is the first
// plain hit. Draws outside 1 to 100 become 100, above the limits used here, and so give the plain
// hit.
const char* OruBulletImpactFile(int32_t material, int32_t r100, bool variant) {
    if (r100 < 1 || r100 > 100) {
        r100 = 100;
    }
    switch (material) {
    case 1:
    case 3:
    case 11:
    case 25:
    case 26:
        return r100 <= 20 ? ImpactPick(kWoodRicochets, r100)
               : variant  ? "e_bullet_wood.wav"
                          : "e_bullet_tree.wav";
    case 2:
        return r100 > 60 ? "e_bullet_con.wav" : ImpactPick(kStoneRicochets, r100);
    case 4:
    case 12:
    case 13:
    case 14:
    case 15:
    case 16:
        return r100 <= 40 ? ImpactPick(kMetalRicochets, r100)
               : variant  ? "e_bullet_hmet.wav"
                          : "e_bullet_lmet.wav";
    case 5:
    case 24:
        return r100 > 20 ? "e_bullet_snd.wav" : ImpactPick(kSandRicochets, r100);
    case 6:
    case 9:
    case 10:
        return "e_bullet_water.wav";
    default:
        return r100 <= 25 ? ImpactPick(kDirtRicochets, r100) : "e_bullet_dirt.wav";
    }
}

// Tells fires, which play through a sound object, from one-shots, which play at a point after an
// extra lag. The coin matters only to the two groups with two files, and PlayEffectSound relies on
// that: it asks with both values and draws only if the files differ. Types not listed bring no
// sound.
OruEffectSoundChoice OruEffectSoundFor(int32_t effectType, bool coin) {
    using Kind = OruEffectSoundChoice::Kind;
    const auto fire = [](const char* file, float raise = 0.0f) {
        return OruEffectSoundChoice{Kind::kFire, file, 0.0f, raise};
    };
    const auto once = [](const char* file, float lag = kOneShotLag) {
        return OruEffectSoundChoice{Kind::kOneShot, file, lag, 0.0f};
    };
    switch (effectType) {
    case 9:
    case 12:
    case 15:
    case 21:
    case 50:
    case 52:
    case 53:
        return fire("e_smfire.wav");
    case 10:
        return fire("a_smoldertank2.wav", 1.0f);
    case 11:
    case 14:
    case 17:
    case 44:
        return fire("e_bigfire.wav");
    case 13:
    case 16:
        return fire("e_medfire.wav");
    case 38:
    case 71:
        return once("a_exfrag_air.wav");
    case 42:
        return once("e_leaves.wav", 0.0f);
    case 68:
    case 74:
    case 80:
        return once(coin ? "a_exfrag1.wav" : "a_exfrag2.wav");
    case 69:
    case 72:
    case 75:
    case 81:
        return once(coin ? "a_exm1.wav" : "a_exm2.wav");
    case 70:
    case 73:
    case 76:
    case 82:
        return once("a_crumblecement.wav");
    case 77:
    case 78:
    case 79:
    case 83:
    case 84:
    case 85:
        return once("a_exfragwater2.wav");
    default:
        return {};
    }
}

// The file is at size * 3 + variant: a pane of 1.0 with variant 2 gives 1 * 3 + 2 = 5,
// a_medglass3.wav. A size of exactly 0.75 is medium and 1.5 large; NaN fails both comparisons and
// counts as large. A variant outside 0 to 2 becomes 0.
const char* OruGlassBreakFile(float paneSize, int32_t variant) {
    const int32_t size = paneSize < 0.75f ? 0 : paneSize < 1.5f ? 1 : 2;
    const int32_t v = variant < 0 || variant > 2 ? 0 : variant;
    return kGlassFiles[size * 3 + v];
}

const char* OruFlyByFile(int32_t variant) {
    return kFlyByFiles[variant < 0 || variant > 3 ? 0 : variant];
}

// Finds the point of the shot's line nearest the listener. Dividing by the squared length means
// direction need not be a unit vector: from (0, 0, 0) along (2, 0, 0) with the listener at (6, 1,
// 0), t = 12 / 4 = 3 and the point is (6, 0, 0). A direction of almost no length gives the origin,
// as there is nothing to divide by.
KvVector3 OruShotCrossing(const KvVector3& origin, const KvVector3& direction, const KvVector3& listener) {
    if (std::fabs(direction.x) <= 1e-6f && std::fabs(direction.y) <= 1e-6f &&
        std::fabs(direction.z) <= 1e-6f) {
        return origin;
    }
    const float t = KvVector3::Dot(listener - origin, direction) / KvVector3::Dot(direction, direction);
    return origin + direction * t;
}

// ---- the manager's side ----

void OruSoundMgr::PlayBulletImpact(int32_t material, const KvVector3& position, uint32_t roomId,
                                   float delay) {
    if (!IsCategoryAudible(kCategoryEffects)) {
        return;
    }
    const int32_t r100 = mRandom.RangeInt(1, 100);
    const char* file = OruBulletImpactFile(material, r100, mImpactVariant);
    // Drawn after use: this hit plays with the variant the manager already held, and the next one
    // gets this draw. Swapping the steps would change the sequence.
    mImpactVariant = mRandom.NextBool();
    PlaySoundAtDelayed(file, position, roomId, delay, false);
}

void OruSoundMgr::PlayEffectSound(int32_t effectType, float delay, float duration, const KvVector3& position,
                                  uint32_t roomId) {
    if (!IsCategoryAudible(kCategoryEffects)) {
        return;
    }
    OruEffectSoundChoice choice = OruEffectSoundFor(effectType, false);
    if (choice.mKind == OruEffectSoundChoice::kNone) {
        return;
    }
    // Only the explosions with two sounds spend a draw on them.
    if (std::strcmp(OruEffectSoundFor(effectType, true).mFile, choice.mFile) != 0) {
        choice = OruEffectSoundFor(effectType, mRandom.NextBool());
    }
    const KvVector3 at(position.x, position.y, position.z + choice.mRaise);
    if (choice.mKind == OruEffectSoundChoice::kOneShot) {
        PlaySoundAtDelayed(choice.mFile, at, roomId, delay + choice.mExtraDelay, false);
        return;
    }
    OruSoundObject* fire = AddSound(m2DSounds, false, true);
    if (!fire) {
        return;
    }
    fire->Load(choice.mFile, 0.0f);
    fire->SetPosition(at, static_cast<uint16_t>(roomId & 0xFFFF));
    fire->SetAutoStop(duration);
    fire->Play(0, -1, delay);
}

void OruSoundMgr::PlayGlassBreak(const KvVector3& point, uint16_t roomId, float size) {
    if (!IsCategoryAudible(kCategoryEffects)) {
        return;
    }
    const int32_t variant = mRandom.RangeInt(0, 2);
    PlaySoundAtDelayed(OruGlassBreakFile(size, variant), point, roomId, kGlassDelay, false);
    // A broken pane opens the room to the weather.
    gIOruSimulationMgr->GetListenerEnvironment(mListenerSurroundings);
    // Wind and rain both read the surroundings just refreshed above, so neither may move before
    // that call.
    if (mWindZones) {
        mWindZones->Select(mListenerPosition, mListenerSurroundings, MissionZones());
    }
    mRain.Update(mListenerPosition, mListenerSurroundings);
}

// Thousands of these arrive in a firefight and nearly none whizzes: the shape is checked only
// as far as the whiz reads it.
void OruSoundMgr::HandleShotSurfaceHit(KvGameMessage* message) {
    // The message is read as shooter in parameter 0, origin in 2, direction in 3 and end point in
    // 4.
    static const char* const kOrigin = "OruSoundMgr::HandleShotSurfaceHit";
    int32_t shooter = -1;
    if (!message || !ImpactReadShooter(message, kOrigin, shooter)) {
        return;
    }
    KvVector3 origin, direction;
    bool present[2] = {};
    // Both read, so that a line that is not a number is told from a missing one.
    const bool originFinite = ImpactReadVector(message, 2, origin, present[0]);
    const bool directionFinite = ImpactReadVector(message, 3, direction, present[1]);
    const bool finite = originFinite && directionFinite;
    if (!finite) {
        if (present[0] && present[1]) {
            KvLog(kOrigin, ": shot message 407 has a line that is not a number; nothing played");
        } else {
            KvLog(kOrigin, ": message ", message->GetId(), " lacks its parameters, dropped");
        }
        return;
    }
    // The end point matters only to a shot that passes near enough.
    PlayFlyBy(shooter, &origin, direction, message);
}

// No origin or end point is read from this message: PlayFlyBy takes the shooter's position instead
// and leaves out the test of the shot ending near the listener.
void OruSoundMgr::HandleShotPassing(KvGameMessage* message) {
    static const char* const kOrigin = "OruSoundMgr::HandleShotPassing";
    int32_t shooter = -1;
    if (!message || !ImpactReadShooter(message, kOrigin, shooter)) {
        return;
    }
    KvVector3 direction;
    bool present = false;
    if (!ImpactReadVector(message, 2, direction, present)) {
        if (present) {
            KvLog(kOrigin, ": shot message ", message->GetId(),
                  " has a direction that is not a number; nothing played");
        } else {
            KvLog(kOrigin, ": message ", message->GetId(), " lacks its parameters, dropped");
        }
        return;
    }
    PlayFlyBy(shooter, nullptr, direction, nullptr);
}

// Returns null when a test rejects the shot. The random draw comes after the tests, so rejected
// shots do not advance mRandom.
IOruSoundObject* OruSoundMgr::PlayFlyBy(int32_t shooterId, const KvVector3* origin,
                                        const KvVector3& direction, const KvGameMessage* ending) {
    if (!IsCategoryAudible(kCategoryEffects) || !gKvGameObjectMgr) {
        return nullptr;
    }
    // The listener stands still while a frame's messages are handled: looked up once a frame,
    // and again when the player takes another soldier.
    const int32_t listenerId = KvControlledObjectId();
    if (!mShotListener.mFresh || mShotListener.mId != listenerId) {
        KvGameObject* listenerObject = gKvGameObjectMgr->GetObject(listenerId);
        IOruSimController* listener = listenerObject ? listenerObject->AsSimController() : nullptr;
        mShotListener.mFresh = true;
        mShotListener.mId = listenerId;
        // A failed lookup is kept too, so it is not repeated for the shots that follow.
        mShotListener.mFound = listener != nullptr;
        mShotListener.mAt = listener ? listener->GetPosition() : KvVector3();
        mShotListener.mRoom = listener ? listener->GetRoomId() : -1;
    }
    if (!mShotListener.mFound || shooterId == listenerId) {
        return nullptr;
    }
    KvVector3 from;
    if (origin) {
        from = *origin;
    } else {
        KvGameObject* shooterObject = gKvGameObjectMgr->GetObject(shooterId);
        IOruSimController* shooter = shooterObject ? shooterObject->AsSimController() : nullptr;
        if (!shooter) {
            return nullptr;
        }
        from = shooter->GetPosition();
    }
    const KvVector3 at = mShotListener.mAt;
    if ((at - from).LengthSquared() <= kOruFlyByEndClearanceSquared) {
        return nullptr;
    }
    // Within reach when the part of the way to the listener across the line is: |w|² - (w·d)²/|d|²,
    // here without the division, which nearly every shot would pay for nothing.
    const KvVector3 w = at - from;
    const float along = KvVector3::Dot(w, direction);
    const float dd = KvVector3::Dot(direction, direction);
    // With w = (6, 1, 0) and d = (2, 0, 0) the left side is 37 * 4 - 12 * 12 = 4, and 4 / 4 = 1 is
    // the squared distance. The factor 4 lets through twice the reach, leaving room for rounding;
    // the exact test follows at the crossing. Written as a negated <=, it rejects NaN. The limit
    // on dd matches the 1e-6 per component in OruShotCrossing: 3 * 1e-12.
    if (!(w.LengthSquared() * dd - along * along <= 4.0f * kOruFlyByReachSquared * dd) || dd <= 3e-12f) {
        return nullptr;
    }
    // Only HandleShotSurfaceHit passes a message here, which is why the log lines carry its name.
    if (ending) {
        KvVector3 end;
        bool present = false;
        if (!ImpactReadVector(ending, 4, end, present)) {
            KvLog("OruSoundMgr::HandleShotSurfaceHit: ",
                  present ? "shot message 407 has a line that is not a number; nothing played"
                          : "message 407 lacks its parameters, dropped");
            return nullptr;
        }
        if ((at - end).LengthSquared() <= kOruFlyByEndClearanceSquared) {
            return nullptr;
        }
    }
    const KvVector3 crossing = OruShotCrossing(from, direction, at);
    // Large but finite inputs can overflow on the way to the crossing, so it is checked again
    // before the room lookup.
    if (!ImpactFinite(crossing) || (crossing - at).LengthSquared() > kOruFlyByReachSquared) {
        return nullptr;
    }
    const int16_t room = gIOruSimulationMgr->GetRoomIdAt(crossing);
    // The line must pass in the listener's own room: one that comes near him in the next room
    // stays silent.
    if (room != mShotListener.mRoom) {
        return nullptr;
    }
    return PlaySoundAtDelayed(OruFlyByFile(mRandom.RangeInt(0, 3)), crossing, static_cast<uint16_t>(room),
                              0.0f, true);
}
