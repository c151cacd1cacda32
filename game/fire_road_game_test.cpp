/*
 * Fires one burst at an enemy on a sample mission server and checks the chain of messages it sets
 * off, from the trigger key to the wound on the struck soldier. A recorder registered with the
 * message manager copies ids, recipients, parameter types and a few values as the messages are
 * dispatched. The test then compares that record with what the shooter, the target and the rifle
 * hold afterwards. The recorder must be in place before the key goes down and stay until the frame
 * after its release, or the ends of the chain are missed.
 */
#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ai/core/oru_ai_mgr.h"
#include "data/files/kit_firearm.h"
#include "foundation/memory/typed_values.h"
#include "framework/managers/game_state_view.h"
#include "framework/messages/game_message.h"
#include "framework/messages/game_message_handler.h"
#include "framework/messages/game_message_mgr.h"
#include "framework/messages/message_ids.h"
#include "framework/messages/recipient_groups.h"
#include "framework/objects/game_object_mgr.h"
#include "game/oru_game_mgr.h"
#include "objects/human/sim_human.h"
#include "simulation/simulation_mgr.h"
#include "testsupport/game/sample_mission_server.h"
#include "testsupport/world/synthetic_map.h"

namespace {

// Every message of the fire road as the real message manager dispatches it.
class FireRoadRecorder {
public:
    // The constructor and the destructor walk this same list, which keeps registering and
    // unregistering paired. A message outside it leaves no trace, so the order the test compares
    // is the order among these ids alone.
    static constexpr uint16_t kIds[] = {kMsgID_UseItem,       kMsgID_BeginFiring,     kMsgID_Shot,
                                        kMsgID_ControllerHit, kMsgID_SoldierCasualty, kMsgID_BodyImpact,
                                        kMsgID_EndFiring};
    FireRoadRecorder() {
        for (uint16_t id : kIds) {
            gKvGameMessageMgr->RegisterProcessor(
                id, new KvGameMessageHandler<FireRoadRecorder>(this, &FireRoadRecorder::Note), 100, 1);
        }
    }
    // The registered handlers carry this object's address, so they are taken out before it goes.
    // The check on the global lets a recorder outlive the message manager.
    ~FireRoadRecorder() {
        if (gKvGameMessageMgr) {
            for (uint16_t id : kIds) {
                gKvGameMessageMgr->UnregisterProcessor(id, this);
            }
        }
    }
    // The handlers point at the original object, so a copy would receive no messages, yet its
    // destructor would still try to unregister.
    FireRoadRecorder(const FireRoadRecorder&) = delete;
    FireRoadRecorder& operator=(const FireRoadRecorder&) = delete;

    void Note(KvGameMessage* message) {
        // Values are copied out instead of keeping the message pointer, so the record does not
        // depend on how long a message lives.
        Seen seen;
        seen.mId = message->GetId();
        seen.mRecipients = message->GetRecipients();
        for (int32_t i = 0; i < message->GetParamCount(); ++i) {
            seen.mTypes.push_back(message->GetParam(i)->GetClassId());
        }
        if (seen.mId == kMsgID_ControllerHit) {
            // The shooter is expected in parameter 0 and the soldier found by the trace in
            // parameter 3.
            seen.mFirst = message->GetParam(0)->GetLong();
            seen.mSecond = message->GetParam(3)->GetLong();
        } else if (seen.mId == kMsgID_SoldierCasualty) {
            seen.mFirst = message->GetParam(0)->GetLong();
            seen.mSecond = message->GetParam(1)->GetUChar();
            seen.mFlags = message->GetParam(2)->GetUChar();
        } else if (seen.mId != kMsgID_BodyImpact) {
            // A body impact is kept out of this branch because its single parameter is a KvFloat3,
            // not a long; its mFirst stays -1.
            seen.mFirst = message->GetParam(0)->GetLong();
        }
        mSeen.push_back(seen);
    }
    // The ids in the order they first came.
    std::vector<uint16_t> FirstIds() const {
        // Repeats collapse onto their first place: Shot, ControllerHit, Shot, ControllerHit gives
        // Shot, ControllerHit. The test can therefore compare a fixed list however many rounds the
        // burst fires.
        std::vector<uint16_t> ids;
        for (const Seen& s : mSeen) {
            if (std::find(ids.begin(), ids.end(), s.mId) == ids.end()) {
                ids.push_back(s.mId);
            }
        }
        return ids;
    }
    // Gives the types of the first message with this id, or null if none came. The pointer leads
    // into mSeen, so it must not be kept while further messages are being recorded.
    const std::vector<uint16_t>* TypesOf(uint16_t id) const {
        for (const Seen& s : mSeen) {
            if (s.mId == id) {
                return &s.mTypes;
            }
        }
        return nullptr;
    }

    struct Seen {
        uint16_t mId = 0;
        uint64_t mRecipients = 0;
        std::vector<uint16_t> mTypes;
        // What these hold depends on the id, as Note fills them; -1 means that nothing was read
        // for that message.
        int32_t mFirst = -1;
        int32_t mSecond = -1;
        uint8_t mFlags = 0;
    };
    std::vector<Seen> mSeen;
};

class FireRoadGameTest : public TsSampleMissionServerTest {
protected:
    void SetUp() override { StartServer(TsSyntheticRoomsMap(1)); }
    void Key(const SimHuman& soldier, uint16_t id, bool pressed) {
        KvGameMessage* key = KvGameMessage::Create(id);
        key->AddLong(soldier.GetId());
        key->AddBool(pressed);
        PostAndRun(key);
    }
};

TEST_F(FireRoadGameTest, ASoldierFacingAnEnemyShootsAndTheServersWoundReachesTheStruckSoldier) {
    LoadMission();
    // The test's keys steer these soldiers; their AI, left on, would answer with its own.
    gOruAIMgr->SetAIEnabled(false);
    const std::vector<SimHuman*> soldiers = Soldiers();
    ASSERT_GE(soldiers.size(), 2u) << mLog.Text();
    SimHuman& shooter = *soldiers[0];
    SimHuman& target = *soldiers[1];
    // The rest line up at y 9, the third soldier at x 3 and the fourth at x 4.5, clear of the line
    // of fire along y 5. Not being damageable, they cannot add casualties to the count.
    for (size_t i = 2; i < soldiers.size(); ++i) {
        ASSERT_TRUE(soldiers[i]->TeleportTo(KvVector3(1.5f * static_cast<float>(i), 9.0f, 0.0f)));
        soldiers[i]->mDamageable = 0;
    }
    // Both stand at y 5, three units apart along x, so heading 0 points the shooter at the target
    // and kPi turns the target to face him.
    ASSERT_TRUE(shooter.TeleportTo(KvVector3(2.0f, 5.0f, 0.0f)));
    ASSERT_TRUE(target.TeleportTo(KvVector3(5.0f, 5.0f, 0.0f)));
    shooter.SetHeading(0.0f);
    target.SetHeading(kPi);
    // The rifle of the soldier's kit, on full automatic.
    if (!shooter.GetInventory()->IsFirearm(0)) {
        shooter.GetInventory()->AddFirearmByName(0, KvFileName("rifle_ar7.gun"), 2);
    }
    auto* rifle = static_cast<KitFirearm*>(shooter.GetInventory()->GetItem(0));
    ASSERT_NE(rifle, nullptr);
    ASSERT_NE(rifle->GetGun(), nullptr) << "the sample gun";
    rifle->SetFireOption(2);
    shooter.SelectItem(0);
    const int32_t rounds = rifle->GetRounds(rifle->GetCurrentMagazine());
    // This frame runs before the recorder exists, so nothing it sends enters the record.
    RunFrame();

    FireRoadRecorder recorder;
    Key(shooter, kMsgID_UseItem, true);
    // The trigger is held until the first wound, for eight frames at most; without a wound by
    // then, the checks below fail instead of the loop running on.
    for (int frame = 0; frame < 8 && target.mWoundCount == 0; ++frame) {
        RunFrame();
    }
    Key(shooter, kMsgID_UseItem, false);
    RunFrame();

    EXPECT_EQ(recorder.FirstIds(),
              (std::vector<uint16_t>{kMsgID_UseItem, kMsgID_BeginFiring, kMsgID_Shot, kMsgID_ControllerHit,
                                     kMsgID_SoldierCasualty, kMsgID_BodyImpact, kMsgID_EndFiring}))
        << mLog.Text();
    struct Shape {
        uint16_t id;
        std::vector<uint16_t> types;
    };
    // Types stand in parameter order: the two KvUChar of a casualty are parameters 1 and 2, which
    // Note reads into mSecond and mFlags.
    const Shape shapes[] = {
        {kMsgID_Shot, {kClassId_KvLong, kClassId_KvChar, kClassId_KvFloat3, kClassId_KvFloat3}},
        {kMsgID_BeginFiring, {kClassId_KvLong}},
        {kMsgID_EndFiring, {kClassId_KvLong}},
        {kMsgID_SoldierCasualty,
         {kClassId_KvLong, kClassId_KvUChar, kClassId_KvUChar, kClassId_KvFloat3, kClassId_KvFloat3,
          kClassId_KvInt}},
        {kMsgID_BodyImpact, {kClassId_KvFloat3}},
    };
    for (const Shape& shape : shapes) {
        const std::vector<uint16_t>* types = recorder.TypesOf(shape.id);
        ASSERT_NE(types, nullptr) << shape.id;
        EXPECT_EQ(*types, shape.types) << shape.id;
    }
    int32_t shots = 0;
    int32_t wounds = 0;
    uint32_t woundedBones = 0;
    for (const FireRoadRecorder::Seen& seen : recorder.mSeen) {
        if (seen.mId == kMsgID_Shot) {
            ++shots;
            EXPECT_EQ(seen.mFirst, shooter.GetId());
        } else if (seen.mId == kMsgID_ControllerHit) {
            EXPECT_EQ(seen.mFirst, shooter.GetId());
            EXPECT_EQ(seen.mSecond, target.GetId()) << "the trace finds the soldier ahead";
        } else if (seen.mId == kMsgID_SoldierCasualty) {
            ++wounds;
            EXPECT_EQ(seen.mFirst, target.GetId());
            EXPECT_TRUE(seen.mSecond >= 1 && seen.mSecond <= 21) << seen.mSecond;
            // The mask drops bit 0, so 0x02 and 0x03 both pass and a value with another bit set
            // fails.
            EXPECT_EQ(seen.mFlags & 0xFE, 0x02) << "a shot, killing or not";
            EXPECT_EQ(seen.mRecipients, KvGroupMask(1, 1)) << "every machine of the game";
            // Two wounds to one bone set a single bit but count twice: bones 3, 3 and 7 give 0x88
            // with three wounds. That is why the count and the bits are checked separately. Bones
            // 1 to 21 fit within the 28 bits compared below.
            woundedBones |= 1u << seen.mSecond;
        }
    }
    EXPECT_GE(shots, 1);
    ASSERT_GE(wounds, 1);
    EXPECT_EQ(target.mWoundCount, wounds) << "the server's own copy took every wound";
    EXPECT_EQ(target.mState.mWoundBits & 0x0FFFFFFFu, woundedBones);
    EXPECT_EQ(shooter.mState.mWeaponByte, 0);
    EXPECT_LT(rifle->GetRounds(rifle->GetCurrentMagazine()), rounds) << "each traced round is spent";
}

} // namespace
