/*
 * Copies a record's points and their rooms once, then counts down in Update and, when the time is
 * up, schedules one delayed play at a random point and posts a message about it in the same call.
 * A null mSound is the idle state: a record without points or a failed creation leaves it so, and
 * Update then does nothing.
 */
#include "sound/random_ambience.h"

#include <cmath>

#include "data/mission/setup_route_entries.h"
#include "foundation/diagnostics/log_stream.h"
#include "foundation/maths/random.h"
#include "framework/interfaces/simulation_mgr_interface.h"
#include "framework/interfaces/sound_mgr_interface.h"
#include "framework/messages/game_message.h"
#include "framework/messages/game_message_mgr.h"
#include "framework/messages/message_ids.h"

RandomAmbience::RandomAmbience(IOruSoundMgr& sound, KvRandom& random, const IOruSimulationMgr& rooms,
                               const SetupFileSoundEntry& record, const char* name, float minDelay,
                               float maxDelay, bool thunder)
    : mSoundMgr(sound), mRandom(random), mMinDelay(minDelay), mMaxDelay(maxDelay), mThunder(thunder ? 1 : 0),
      mAmbient(thunder ? 0 : 1) {
    for (const SetupFilePoint& point : record.mPoints) {
        if (mPointCount >= kMaxPoints) {
            break;
        }
        // The room id goes through an unsigned 16-bit value, so -1 becomes 65535, the one value
        // above 65534, and is stored as 4095.
        const auto room = static_cast<uint16_t>(rooms.GetRoomIdAt(point.mPos));
        mPoints[mPointCount] = point.mPos;
        mRooms[mPointCount] = room > 65534 ? 4095 : room;
        ++mPointCount;
    }
    mMinInterval = record.mMinPeriod;
    mMaxInterval = record.mMaxPeriod;
    // Leaving before the sound is created also protects Update, which takes a remainder by
    // mPointCount.
    if (mPointCount == 0) {
        KvLog("SOUND: ", name ? name : "", " has no point to sound at; nothing plays");
        return;
    }
    mCountdown = mRandom.RangeFloat(mMinInterval, mMaxInterval);
    mSound = mSoundMgr.CreateSound3D(true);
    if (mSound) {
        mSound->Load(name, 0.0f);
        mSound->SetScale(record.mVolume, true);
    }
}

RandomAmbience::~RandomAmbience() {
    mSoundMgr.ReleaseSound(mSound);
}

void RandomAmbience::Update(float elapsed) {
    if (!mSound) {
        return;
    }
    mCountdown -= elapsed;
    if (mCountdown > 0.0f) {
        return;
    }
    // The remainder keeps the index in range: with 3 points a draw of 100 gives index 1.
    const int32_t i = mRandom.RangeInt(1, 100) % mPointCount;
    const KvVector3 point = mPoints[i];
    const KvVector3 listener = mSoundMgr.GetListenerPosition();
    const KvVector3 toPoint = point - listener;
    const float distance = std::sqrt(toPoint.LengthSquared());
    // At 375 units the travel adds 1 second, so thunder with its 2.25 to 2.75 is heard 3.25 to
    // 3.75 seconds after this call.
    const float delay = mRandom.RangeFloat(mMinDelay, mMaxDelay) + distance * kSecondsPerUnit;
    mSound->PlayAt(point, mRooms[i], 0, 0, delay);
    // Set before the check for a message manager, so that without one the sound does not strike
    // again on the next update. The interval runs from this strike, not from the end of the sound.
    mCountdown = mRandom.RangeFloat(mMinInterval, mMaxInterval);
    if (!gKvGameMessageMgr) {
        return;
    }
    // A listener standing on the point has no direction to it and a distance of zero; straight up
    // is sent instead of dividing by it.
    KvVector3 direction(0.0f, 0.0f, 1.0f);
    if (std::fabs(toPoint.x) > 1e-6f || std::fabs(toPoint.y) > 1e-6f || std::fabs(toPoint.z) > 1e-6f) {
        direction = KvVector3(toPoint.x / distance, toPoint.y / distance, toPoint.z / distance);
    }
    KvGameMessage* message = KvGameMessage::Create(kMsgID_SkyEvent);
    // Receivers read the parameters by position: the thunder flag, the ambient flag, then the
    // direction.
    message->AddUChar(mThunder);
    message->AddUChar(mAmbient);
    message->AddFloat3(direction.x, direction.y, direction.z);
    message->SetRecipientsMode0(1);
    gKvGameMessageMgr->Post(message, 0);
    // Gives up the reference held here, which has to wait until the message has been posted.
    message->RemoveRef();
}
