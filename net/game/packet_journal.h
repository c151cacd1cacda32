#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "net/game/network_mgr.h"

class KvBinaryReader;
class KvGamePacket;
class KvJournalOutputStream;

// Appends every packet the network manager sends to the journal that the state manager opened:
// the start time once, then per packet its class id and its body.
class KvPacketRecorder final : public IKvJournalWriter {
public:
    static constexpr uint16_t kIdle = 0;
    static constexpr uint16_t kRecording = 5;

    explicit KvPacketRecorder(KvJournalOutputStream* out) : mOut(out) {}
    ~KvPacketRecorder() override = default;

    void Start(float now);
    void WritePacket(uint16_t classId, const KvGamePacket& packet) override;
    // The caller closes the stream; a recorder never owns it.
    void Stop();
    uint16_t GetState() const { return mState; }
    float GetStartTime() const { return mStartTime; }

private:
    uint16_t mState = kIdle;
    float mStartTime = 0.0f;
    KvJournalOutputStream* mOut;
};

// Lets the packets of a journal act again at the pace at which they were recorded.
class KvPacketPlayer final {
public:
    static constexpr uint16_t kIdle = 0;
    static constexpr uint16_t kPlaying = 5;
    using Factory = std::function<std::unique_ptr<KvGamePacket>(uint16_t classId)>;

    KvPacketPlayer(KvBinaryReader* in, Factory factory);
    ~KvPacketPlayer();
    KvPacketPlayer(const KvPacketPlayer&) = delete;
    KvPacketPlayer& operator=(const KvPacketPlayer&) = delete;

    void Start(float now);
    // Handles what is due; true once the journal has ended (reported once).
    bool Update(float now);
    void Stop();
    uint16_t GetState() const { return mState; }
    float GetRecordedStartTime() const { return mRecordedStart; }

    // Only packet classes may come out of a journal.
    static bool IsJournalClass(uint16_t classId);

private:
    // False at the end of the journal or where nothing more can be read.
    bool ReadNext();

    uint16_t mState = kIdle;
    float mLocalStart = 0.0f;
    KvBinaryReader* mIn;
    float mRecordedStart = 0.0f;
    float mPlaybackTime = 0.0f;
    std::unique_ptr<KvGamePacket> mPending;
    float mPendingTime = 0.0f;
    Factory mFactory;
    bool mEnded = false;
};
