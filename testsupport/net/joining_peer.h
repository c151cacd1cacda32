#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "net/library/version.h"
#include "testsupport/net/scripted_client.h"

// What a joining peer heard: a packet's type and its bytes after the type.
struct TsHeardPacket {
    uint16_t mType;
    std::string mBody;
};

// A player joining a real server the way the game's client does: it answers the version with
// its game id and that version, the password request with its password, and the slot it is
// given with a player record of its name. It keeps every game packet it hears as bytes and
// never hands one on, so a test or benchmark process needs no game of its own, and one beside
// the server's game leaves that game's messages alone.
class TsJoiningPeer : public TsScriptedClient {
public:
    TsJoiningPeer(const char* name, const char* password, uint8_t gameId = 13);

    void Heard(uint16_t type, const std::string& body);
    void HeardVersion(const KvVersion& version);
    void AnswerSynch(const std::string& body);
    // Whole messages of the id whose bytes hold the text.
    int32_t CountMessages(uint16_t id, const std::string& text = "") const;
    bool HeardMessage(uint16_t id, const std::string& text = "") const { return CountMessages(id, text) > 0; }
    // 292 for its own slot, to the server.
    void SendReady();
    // A message of a frequent id that travels in its compact packet: 414 {KvLong value}.
    void SendCompact(int32_t value);
    bool IsIn() const { return mSlot >= 1; }
    bool SendToServer(const KvPacket& packet);

    std::string mName;
    std::string mPassword;
    uint8_t mGameId;
    std::vector<TsHeardPacket> mHeard;
    int8_t mSlot = -1;
    bool mRefused = false;
    // Set to drop the packets heard once counted, as a benchmark does.
    bool mKeepHeard = true;
    // Set to answer the server's synch requests as a client's network manager does, so that the
    // server does not wait for this player. The requests are read through the object factory of
    // the process, so only a peer beside a game answers.
    bool mAnswerSynchs = false;
    // The bytes of every packet heard, types included, the packets heard of each type and the
    // synch requests answered.
    uint64_t mHeardBytes = 0;
    std::map<uint16_t, uint32_t> mHeardTypes;
    int32_t mSynchsAnswered = 0;
};
