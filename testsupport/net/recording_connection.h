#pragma once

#include <cstdint>
#include <map>
#include <vector>

#include "foundation/memory/object.h"
#include "foundation/memory/typed_values.h"
#include "net/game/user_connection.h"

// The connect states of a test's peers, set by hand, with every change, disconnection and
// offence the code under test asked for.
class TsRecordingConnection final : public IKvUserConnection {
public:
    struct Change {
        int8_t id;
        uint8_t state;
        uint16_t parameterClass; // 0 without a parameter
        int32_t parameterLong;
    };
    struct Parting {
        int8_t id;
        uint16_t reason;
    };

    void SetConnectionState(int8_t id, uint8_t state, KvObject* parameter) override {
        mChanges.push_back(
            {id, state, parameter ? parameter->GetClassId() : uint16_t{0},
             parameter && parameter->GetClassId() == kClassId_KvInt ? parameter->GetInt() : 0});
        mStates[id] = state;
    }
    void Disconnect(int8_t id, uint16_t reason) override { mPartings.push_back({id, reason}); }
    uint8_t GetState(int8_t id) const override {
        const auto found = mStates.find(id);
        return found == mStates.end() ? kUserConnectState_Unconnected : found->second;
    }
    uint16_t GetPlayerCount() const override { return mPlayerCount; }
    void CountOffence(int8_t id) override { mOffences.push_back(id); }

    std::map<int8_t, uint8_t> mStates;
    uint16_t mPlayerCount = 1;
    std::vector<Change> mChanges;
    std::vector<Parting> mPartings;
    std::vector<int8_t> mOffences;
};
