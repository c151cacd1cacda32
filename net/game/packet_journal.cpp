#include "net/game/packet_journal.h"

#include <algorithm>
#include <iterator>

#include "foundation/diagnostics/log_stream.h"
#include "foundation/streams/binary_reader.h"
#include "foundation/streams/binary_writer.h"
#include "framework/objects/clock.h"
#include "net/game/game_packet.h"
#include "state/saves/save_game.h"

namespace {

constexpr uint16_t kJournalClasses[] = {39, 40, 63, 69, 96, 97, 98, 99, 100, 101, 102, 103, 104, 140};

} // namespace

void KvPacketRecorder::Start(float now) {
    if (mState != kIdle) {
        return;
    }
    mState = kRecording;
    mStartTime = now;
    if (mOut) {
        KvBinaryWriter head;
        head.WriteF32(now);
        mOut->Append(head);
    }
}

void KvPacketRecorder::WritePacket(uint16_t classId, const KvGamePacket& packet) {
    if (mState != kRecording || !mOut) {
        return;
    }
    KvBinaryWriter record;
    record.WriteU16(classId);
    packet.WriteJournalBody(record);
    // A failed write marks the stream failed; its close keeps the old journal then.
    mOut->Append(record);
}

void KvPacketRecorder::Stop() {
    mState = kIdle;
}

KvPacketPlayer::KvPacketPlayer(KvBinaryReader* in, Factory factory) : mIn(in), mFactory(std::move(factory)) {}

KvPacketPlayer::~KvPacketPlayer() {
    Stop();
}

bool KvPacketPlayer::IsJournalClass(uint16_t classId) {
    return std::find(std::begin(kJournalClasses), std::end(kJournalClasses), classId) !=
           std::end(kJournalClasses);
}

void KvPacketPlayer::Start(float now) {
    if (mState != kIdle) {
        return;
    }
    mState = kPlaying;
    mLocalStart = now;
    mRecordedStart = 0.0f;
    if (mIn) {
        mRecordedStart = mIn->ReadF32();
        if (mIn->Failed()) {
            KvLog("KvPacketPlayer::Start - the journal has no start time");
            mRecordedStart = 0.0f;
        } else if (!(mRecordedStart >= 0.0f && mRecordedStart <= KvClock::kMaxUnpausedTime)) {
            // Far enough below its records, a start would hold them back for ever.
            KvLog("KvPacketPlayer::Start - start time ", mRecordedStart, " is no game time, 0 is used");
            mRecordedStart = 0.0f;
        }
    }
    mPendingTime = mRecordedStart;
}

void KvPacketPlayer::Stop() {
    mState = kIdle;
    mPending.reset();
}

bool KvPacketPlayer::Update(float now) {
    if (mState != kPlaying || mEnded) {
        return false;
    }
    mPlaybackTime = (now - mLocalStart) + mRecordedStart;
    for (;;) {
        if (mPending) {
            if (mPlaybackTime < mPendingTime) {
                return false;
            }
            std::unique_ptr<KvGamePacket> due = std::move(mPending);
            due->DeliverFromJournal();
            // What the packet set off may have stopped playback.
            if (mState != kPlaying) {
                return false;
            }
        }
        if (!ReadNext()) {
            mEnded = true;
            return true;
        }
    }
}

bool KvPacketPlayer::ReadNext() {
    if (!mIn || mIn->Failed() || mIn->AtEnd()) {
        return false;
    }
    const uint16_t classId = mIn->ReadU16();
    if (mIn->Failed()) {
        KvLog("KvPacketPlayer::Update - journal record cut short, playback ends");
        return false;
    }
    std::unique_ptr<KvGamePacket> packet = IsJournalClass(classId) && mFactory ? mFactory(classId) : nullptr;
    if (!packet) {
        // Records carry no length, so nothing after an unknown one can be found.
        KvLog("KvPacketPlayer::Update - class id ", classId, " is no journal packet, playback ends");
        return false;
    }
    if (!packet->ReadJournalBody(*mIn) || !packet->GetMessage()) {
        KvLog("KvPacketPlayer::Update - damaged record of class ", classId, ", playback ends");
        return false;
    }
    // A body without a time is stamped when read, on this machine's clock, which the journal's
    // times do not follow: it is due with the record before it.
    if (packet->CarriesTime()) {
        mPendingTime = packet->GetMessageTime();
    }
    mPending = std::move(packet);
    return true;
}
