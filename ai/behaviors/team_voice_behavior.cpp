/*
 * Reports done once mDuration has elapsed from mStartTime, and saves both times and then the sound
 * file; Read must take them in the order Write puts them out, or older streams load wrongly.
 */
#include "ai/behaviors/team_voice_behavior.h"

#include "ai/behaviors/delay_behavior.h"
#include "foundation/streams/binary_reader.h"
#include "foundation/streams/binary_writer.h"

void TeamVoiceBehavior::Read(KvBinaryReader& in) {
    AIBehavior::Read(in);
    mDuration = in.ReadF32();
    mStartTime = in.ReadF32();
    ReadKvString(in, mSoundFile);
    EndRead(in);
}

void TeamVoiceBehavior::Write(KvBinaryWriter& out) const {
    AIBehavior::Write(out);
    out.WriteF32(mDuration);
    out.WriteF32(mStartTime);
    WriteKvString(out, mSoundFile);
}

void TeamVoiceBehavior::UpdateFireTeam(AIFireTeam* team, uint8_t* done, AIBehavior** push) {
    (void)team, (void)push;
    if (AIWaitElapsed(mStartTime, mDuration)) {
        *done = 1;
    }
}
