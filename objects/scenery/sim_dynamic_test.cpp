/*
 * Checks how a SimDynamic is set up from property text, which messages it obeys, and how its
 * sounds and animation follow the clock. Make builds an object on a node the test supplies; the
 * test then moves the clock or delivers a message, and the fixture's display, effects, sound and
 * log show what the object asked for. Several tests walk a table of cases. In the two message
 * tests the rows share one object, so each row starts from what the row before left and their
 * order matters.
 */
#include <string>
#include <vector>

#include "testsupport/objects/sim_dynamic_test_fixture.h"
#include "world/rooms/sim_room.h"

namespace {

using SimDynamicSetUpTest = SimDynamicTest;

// A name whose Chars() is null becomes an empty string, since a std::string must not be built from
// a null pointer.
std::vector<std::string> DynTestNames(const KvArray<KvString>& names) {
    std::vector<std::string> out;
    for (const KvString& name : names) {
        out.emplace_back(name.Chars() ? name.Chars() : "");
    }
    return out;
}

TEST_F(SimDynamicSetUpTest, PropertyTextsSetTheObjectUp) {
    struct Case {
        const char* text;
        float hitPoints;
        uint32_t collisionFlags;
        const char* modelLoaded;
        const char* animationFile;
        std::vector<std::string> debris;
        int32_t effectType;
    };
    // Collision bits start at 0x88. Indestructible drops 0x80, which leaves 0x08, and
    // lostransparent adds 0x800: together 0x808, or 0x888 for the heavy object that keeps 0x80.
    // Category names match by exact case, so "Medium" falls back to 1 hit point. The ending of the
    // specialfx name decides between a model to load now and an animation file to remember. An
    // effect name that is not known, such as fog, gives -1.
    const Case cases[] = {
        {"", 1.0f, 0x88, "", "", {}, -1},
        {"destroycatagory=medium\r\n", 10.0f, 0x88, "", "", {}, -1},
        {"destroycatagory=Medium\r\n", 1.0f, 0x88, "", "", {}, -1},
        {"destroycatagory=heavy\r\ncollision2d=box\r\n", 30.0f, 0x88, "", "", {}, -1},
        {"destroycatagory=indestructible\r\nlostransparent\r\n", 100.0f, 0x808, "", "", {}, -1},
        {"destroycatagory=indestructible", 100.0f, 0x08, "", "", {}, -1},
        // A bare key that ends the text still counts.
        {"destroycatagory=heavy\r\nlostransparent", 30.0f, 0x888, "", "", {}, -1},
        {"specialfx=crate_broken.pob\r\n", 1.0f, 0x88, "crate_broken.pob", "", {}, -1},
        {"specialfx=crate_falls.anm\r\ngeneralfx=smoke\r\n", 1.0f, 0x88, "", "crate_falls.anm", {}, 7},
        {"debris=a.pob\r\ngeneralfx=fog\r\ndebris=b.pob\r\ndebris=c.pob\r\n",
         1.0f,
         0x88,
         "",
         "",
         {"a.pob", "b.pob", "c.pob"},
         -1},
    };
    int32_t id = 10;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // Emptied for each row, so entry 0 below is this row's first load.
        mDisplay.mLoaded.clear();
        // A model is on offer in every row, so a null mDestroyedModel means that the object did
        // not ask for one.
        mDisplay.mModel = std::make_unique<DynTestNode>("broken", "");
        DynTestNode node("crate<dyn>", c.text);
        SimDynamic& object = Make(node, id++);
        EXPECT_EQ(object.mHitPoints, c.hitPoints);
        EXPECT_EQ(object.mCollisionTypeBits, c.collisionFlags);
        EXPECT_EQ(mDisplay.mLoaded.empty() ? "" : mDisplay.mLoaded[0], std::string(c.modelLoaded));
        EXPECT_EQ(object.mDestroyedModel != nullptr, *c.modelLoaded != '\0');
        EXPECT_STREQ(object.mDestructionAnimationFile.Chars(), c.animationFile);
        EXPECT_EQ(DynTestNames(object.mDebrisNames), c.debris);
        EXPECT_EQ(object.mGeneralEffectType, c.effectType);
        // Neither destroyed form takes the intact model's place at set-up.
        EXPECT_EQ(object.GetSceneNode(), &node);
        EXPECT_TRUE(node.mDynamic);
        EXPECT_STREQ(object.GetControllerName().Chars(), "crate<dyn>");
        EXPECT_EQ(object.mRoom, &mScene.Room(0));
    }
}

TEST_F(SimDynamicSetUpTest, PenetrationTypesAreExactNames) {
    struct Case {
        const char* name;
        float resistance;
        float loss;
    };
    // The last two rows are names without an entry: a wrong capital and an empty name. They end
    // with 0 and 1, the values both variables start from in each row.
    const Case cases[] = {
        {"hollowThinWood", 300.0f, 0.3f}, {"solidThickMetal", 1000.0f, 100.0f},
        {"concrete", 1500.0f, 100.0f},    {"heavyBulletResistantGlass", 1000.0f, 0.95f},
        {"Concrete", 0.0f, 1.0f},         {"", 0.0f, 1.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        float resistance = 0.0f;
        float loss = 1.0f;
        SimDynamic::LookupPenetrationType(KvString(c.name), resistance, loss);
        EXPECT_EQ(resistance, c.resistance);
        EXPECT_EQ(loss, c.loss);
    }
}

TEST_F(SimDynamicSetUpTest, WithoutANodeOrALevelTheObjectStaysOutOfTheWorld) {
    auto object = std::make_unique<SimDynamic>();
    object->SetId(3);
    KvGameMessage* init = KvGameMessage::Create(kMsgID_InitTaggedObject);
    init->AddParam(KvVoidPtr::CreateWith(&mRoomObject));
    // Neither null parameter supplies a node, so Initialize logs the lack and leaves the object
    // removed.
    init->AddParam(KvVoidPtr::CreateWith(nullptr));
    init->AddParam(KvVoidPtr::CreateWith(nullptr));
    init->AddBool(true);
    object->Initialize(init);
    init->RemoveRef();
    EXPECT_TRUE(object->IsRemoved());
    EXPECT_TRUE(mLog.Contains("SimDynamic: object id 3 has no model node, it stays out of the world"))
        << mLog.Text();
    // Has to do nothing here: Update returns at once when there is no scene node.
    object->Update();

    // A room the scene does not know gives it no level.
    mRoomObject.mName = "nowhere";
    DynTestNode lost("lost<dyn>", "");
    // The node exists this time, and it is the room name that leads to no level. The log line
    // therefore names the object and its position, not its id.
    SimDynamic& outside = Make(lost, 5);
    EXPECT_TRUE(outside.IsRemoved());
    EXPECT_EQ(outside.mRoom, nullptr);
    EXPECT_TRUE(mLog.Contains("SimDynamic: Couldn't find level for [lost<dyn>] at location: <5, 5, 0>"))
        << mLog.Text();
}

TEST_F(SimDynamicSetUpTest, ScriptMessagesActOnlyFromTheServerAndOnlyOnBareNames) {
    DynTestNode node("crate<dyn>", "");
    SimDynamic& object = Make(node);
    struct Case {
        uint16_t id;
        const char* name;
        bool fromNetwork;
        int8_t sender;
        size_t animationsLoaded;
        bool destroyed;
    };
    // The load count and the destroyed flag are running totals. The first two names are refused
    // for their path or drive colon although they come from system 0. The bare name is refused
    // from system 5 and loaded from system 0, which takes the count to 1. Destroying follows the
    // same sender rule: refused from 5, obeyed from 0 even over the network.
    const Case cases[] = {
        {kMsgID_PlayAnimationFile, "..\\..\\secret.anm", false, 0, 0, false},
        {kMsgID_PlayAnimationFile, "c:open.anm", false, 0, 0, false},
        {kMsgID_PlayAnimationFile, "open.anm", true, 5, 0, false},
        {kMsgID_PlayAnimationFile, "open.anm", false, 0, 1, false},
        {kMsgID_DestroyObject, nullptr, true, 5, 1, false},
        {kMsgID_DestroyObject, nullptr, true, 0, 1, true},
    };
    for (const Case& c : cases) {
        KvGameMessage* message = KvGameMessage::Create(c.id);
        message->AddLong(object.GetId());
        if (c.name) {
            message->AddStr(c.name);
        }
        message->SetFromNetwork(c.fromNetwork);
        message->SetSender(c.sender);
        mObjects.Deliver(message);
        message->RemoveRef();
        EXPECT_EQ(mEffects.mAnimations.size(), c.animationsLoaded) << c.id << " " << (c.name ? c.name : "");
        EXPECT_EQ(object.IsDestroyed(), c.destroyed) << c.id;
    }
    EXPECT_TRUE(mLog.Contains("SimDynamic: message 428 from system ID 5 refused, only the server sends it"));
    EXPECT_TRUE(mLog.Contains("SimDynamic: refused the animation file name [..\\..\\secret.anm], it is not a "
                              "bare file name"));
}

TEST_F(SimDynamicSetUpTest, AStateMessageCountsOnlyFromTheOwnerOrTheServer) {
    DynTestNode node("crate<dyn>", "");
    SimDynamic& object = Make(node);
    object.SetOwner(3);
    // The pair starts at current 0x01 and previous 0x00, the values that a refused first message
    // must leave in place.
    object.GetCurrentState()->mFlags = 0x01;
    // Bits the class does not have are refused like a stranger's update.
    const struct {
        int8_t sender;
        int sent;
        int current;
        int previous;
    } cases[] = {{5, 0x00, 0x01, 0x00}, {3, 0x00, 0x00, 0x01}, {3, 0x06, 0x00, 0x01}, {0, 0x01, 0x01, 0x00}};
    // An accepted message moves the old current flags into previous. Sender 5 is neither the owner
    // nor the server, so nothing changes. Owner 3 sends 0x00, which gives current 0x00 and
    // previous 0x01. Its 0x06 lies outside the mask 0x01 and changes neither. Server 0 sends 0x01,
    // which gives current 0x01 and previous 0x00.
    for (const auto& c : cases) {
        KvGameMessage* message = KvGameMessage::Create(kMsgID_DynamicState);
        message->AddLong(object.GetId());
        message->AddUChar(static_cast<uint8_t>(c.sent));
        message->SetFromNetwork(true);
        message->SetSender(c.sender);
        mObjects.Deliver(message);
        message->RemoveRef();
        EXPECT_EQ(object.GetCurrentState()->mFlags, c.current) << int{c.sender};
        EXPECT_EQ(object.GetPreviousState()->mFlags, c.previous) << int{c.sender};
    }
}

using SimDynamicSoundTest = SimDynamicTest;

TEST_F(SimDynamicSoundTest, SoundStringsDecodeFourFieldsAndIgnoreTheRest) {
    struct Case {
        const char* text;
        bool ok;
        const char* file;
        int loops;
        float value;
    };
    // The first row lacks the fourth field, so its file, loop and value columns are not compared.
    // The last row shows that "none" decodes like any other file name and that "yes" is not the
    // "1" that loops.
    const Case cases[] = {
        {"1:door_creak.wav:1:", false, "door_creak.wav", 1, 0.0f},
        {"1:door_creak.wav:1:0.5:", true, "door_creak.wav", 1, 0.5f},
        {"2:bang.wav:0:2.0:helper_a:", true, "bang.wav", 0, 2.0f},
        {"3:none:yes:1.5:x:y", true, "none", 0, 1.5f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        mLog.Clear();
        SimDynamic::SoundRecord record;
        EXPECT_EQ(SimDynamic::DecodeSoundString(KvString(c.text), record), c.ok);
        // Failure and log line must go together, so a string that decodes must not be reported.
        EXPECT_EQ(mLog.Contains("SimDynamic: Couldn't decode sound string [" + std::string(c.text) + "]"),
                  !c.ok);
        if (c.ok) {
            EXPECT_STREQ(record.mFileName.Chars(), c.file);
            EXPECT_EQ(record.mLoops, c.loops);
            EXPECT_EQ(record.mValue, c.value);
        }
    }
}

TEST_F(SimDynamicSoundTest, SoundsWaitForTheFirstUpdateAndNonePlaysNothing) {
    DynTestNode node("fan<dyn>",
                     "operatingSound=1:fan_hum.wav:0:1.0:\r\nstartSound=1:none:1:1.0:\r\n"
                     "startSound=1:click.wav:0:1.0\r\nstartSound=1:whirr.wav:0:0.5:\r\nstartsanimating\r\n");
    // The run must outlast the first update. With a length of 0 it would end there at once, since
    // the start time is already reached, and ending it stops the looping object that is checked
    // below.
    mDisplay.mLength = 5.0f;
    SimDynamic& object = Make(node);
    // The broken start sound is left out and said once; the operating sound gets the looping
    // object whatever its flag.
    EXPECT_EQ(object.mStartSounds.GetCount(), 2);
    // The one message is about click.wav, whose last field has no closing colon. The "none" record
    // decodes normally and is one of the two that were kept.
    EXPECT_EQ(mLog.Messages().size(), 1u) << mLog.Text();
    ASSERT_EQ(mSound.mCreated.size(), 1u);
    // The startsanimating line has already begun the run, but its sounds wait in mPendingSounds.
    EXPECT_TRUE(mSound.mPlayedAt.empty());
    EXPECT_TRUE(object.GetCurrentState()->IsAnimating());

    object.Update();
    ASSERT_EQ(mSound.mPlayedAt.size(), 2u);
    // First in the queue, because ReadSoundProperties adds the operating sound before the
    // animation start adds its own. Its loop flag is 0, so it goes through the sound manager and
    // not to the looping object.
    EXPECT_EQ(mSound.mPlayedAt[0].mFile, "fan_hum.wav");
    EXPECT_EQ(mSound.mPlayedAt[1].mFile, "whirr.wav");
    EXPECT_EQ(mSound.mPlayedAt[1].mRoomId, mScene.Room(0).mId);
    // The object's own position: a decoded record has a zero offset, so rotating it adds nothing.
    EXPECT_EQ(mSound.mPlayedAt[1].mPosition, KvVector3(5.0f, 5.0f, 0.0f));
    // "none" neither played nor stopped the looping object.
    EXPECT_EQ(mSound.mCreated[0]->mStopCount, 0);
    EXPECT_EQ(mEffects.mHelperTags, std::vector<std::string>{""});
}

TEST_F(SimDynamicSoundTest, ALoopingSoundPlaysOnTheLoopingObjectOrElseOnce) {
    DynTestNode looped("a<dyn>", "destroySound=1:grind.wav:1:0.7:\r\nhitSound=1:ping.wav:1:1.0:\r\n");
    SimDynamic& withLoop = Make(looped, 7);
    DynTestNode plain("b<dyn>", "hitSound=1:ping.wav:1:1.0:\r\n");
    SimDynamic& withoutLoop = Make(plain, 8);
    // Only the destroy sound's flag made a looping object.
    ASSERT_EQ(mSound.mCreated.size(), 1u);
    // Gets the first update over with. Hit and destroy sounds are not queued at set-up, so nothing
    // plays here, as the counts of 1 below confirm.
    withLoop.Update();
    withoutLoop.Update();

    withLoop.PlaySoundRecord(withLoop.mHitSound);
    ASSERT_EQ(mSound.mCreated[0]->mPlayed.size(), 1u);
    EXPECT_EQ(mSound.mCreated[0]->mPlayed[0].mFile, "ping.wav");
    // The loop count handed to the looping object is -1, while the record itself holds just a 0 or
    // 1 flag.
    EXPECT_EQ(mSound.mCreated[0]->mPlayed[0].mLoops, -1);
    EXPECT_EQ(mSound.mCreated[0]->mPlayed[0].mValue, 1.0f);
    // PlaySoundRecord stops the object before it starts a file, even when nothing was playing,
    // hence one stop for one play.
    EXPECT_EQ(mSound.mCreated[0]->mStopCount, 1);

    // The record's loop flag is 1 here as well, but playing it does not create a looping object on
    // demand, so the sound manager gets it.
    withoutLoop.PlaySoundRecord(withoutLoop.mHitSound);
    ASSERT_EQ(mSound.mPlayedAt.size(), 1u);
    EXPECT_EQ(mSound.mPlayedAt[0].mFile, "ping.wav");
    EXPECT_EQ(mSound.mCreated.size(), 1u);
}

TEST_F(SimDynamicSoundTest, AnAnimationEndsAtTheFirstUpdateAfterItsLength) {
    struct Case {
        bool reversed;
        float updateTime;
        bool ended;
        float nodeTime;
    };
    // Each run starts at 10.0 and lasts 2.0, so an update at exactly 12.0 already ends it.
    // Reversed rows count down from the length: 2.0 - 1.5 = 0.5 at 11.5, and 2.0 - 2.0 = 0 at
    // 12.0. The 12.25 row shows that the node time may run past the length.
    const Case cases[] = {
        {false, 11.5f, false, 1.5f}, {false, 12.0f, true, 2.0f}, {false, 12.25f, true, 2.25f},
        {true, 11.5f, false, 0.5f},  {true, 12.0f, true, 0.0f},
    };
    int32_t id = 20;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.updateTime);
        // The row before left the clock as late as 12.25, so it is set back before the next object
        // is made.
        mClock.Reset();
        mDisplay.mLength = 2.0f;
        DynTestNode node("lift<dyn>", "stopSound=1:down.wav:0:1.0:\r\n");
        SimDynamic& object = Make(node, id++);
        // Uses up the first update, so the sounds of the start below play at once and can be
        // counted right after it.
        object.Update();
        SetTime(10.0f);
        // Must be set before SetAnimating, which goes by it when choosing between start and stop
        // sounds. This node has just a stop sound, so only the reversed rows play something.
        object.mReversed = c.reversed ? 1 : 0;
        object.SetAnimating(true, true);
        EXPECT_EQ(mSound.mPlayedAt.size(), c.reversed ? 1u : 0u);
        mSound.mPlayedAt.clear();
        EXPECT_TRUE(node.mPlaying);
        SetTime(c.updateTime);
        mDisplay.mTimes.clear();
        object.Update();
        // One time is sent even in the rows that end, because the pose is set before the end is
        // checked.
        ASSERT_EQ(mDisplay.mTimes.size(), 1u);
        EXPECT_NEAR(mDisplay.mTimes[0], c.nodeTime, 1e-4);
        EXPECT_EQ(object.GetCurrentState()->IsAnimating(), !c.ended);
        // Agrees with the current state in the ending rows too, since Update copies the state
        // after the run has ended.
        EXPECT_EQ(object.GetPreviousState()->IsAnimating(), !c.ended);
        EXPECT_EQ(node.mPlaying, !c.ended);
    }
}

TEST_F(SimDynamicSoundTest, AnimationFilesLoadOnlyWhenTheEffectsCanLoadThem) {
    DynTestNode node("gate<dyn>", "");
    SimDynamic& object = Make(node);
    mEffects.mAnimationLoads = false;
    // A failed load returns before the name is stored and before SetAnimating, so the object stays
    // still and its file name stays empty.
    EXPECT_FALSE(object.PlayAnimationFile(KvString("gate_open.anm")));
    EXPECT_FALSE(object.GetCurrentState()->IsAnimating());
    EXPECT_EQ(object.mCurrentAnimationFile.Length(), 0u);
    mEffects.mAnimationLoads = true;
    mDisplay.mLength = 3.0f;
    EXPECT_TRUE(object.PlayAnimationFile(KvString("gate_open.anm")));
    EXPECT_TRUE(object.GetCurrentState()->IsAnimating());
    EXPECT_STREQ(object.mCurrentAnimationFile.Chars(), "gate_open.anm");
    // PlayAnimationFile asks the display for the length after the load, so it is that of the new
    // animation.
    EXPECT_EQ(object.mAnimationLength, 3.0f);
}

} // namespace
