/*
 * Stands in for a user connection by keeping a plain map of states and appending each request to a
 * list, so a test can set up states and then read back what was asked. SetState both records the
 * change and updates the map that GetState reads, without checking any transition rule.
 */
#pragma once

#include <cstdint>
#include <map>
#include <vector>

#include "foundation/memory/object.h"
#include "foundation/memory/typed_values.h"
#include "net/game/user_connection.h"

// The connect states of a test's peers, set by hand, with every change, disconnection and
// offence the code under test asked for. It never runs an end point.
class TsRecordingConnection final : public KvUserConnection {
public:
    struct Change {
        int8_t id;
        uint16_t state;
        uint16_t parameterClass; // 0 without a parameter
        int32_t parameterLong;
    };
    struct Parting {
        int8_t id;
        uint16_t reason;
    };

    TsRecordingConnection() : KvUserConnection("", 0) {}

    bool IsActive() const override { return false; }
    float GetStateTime(int8_t) const override { return 0.0f; }
    void SetState(int8_t id, uint16_t state, KvObject* parameter) override {
        // The parameter is only read here. Without one both fields are 0; one of another class
        // than KvInt leaves its class id with a value of 0.
        mChanges.push_back(
            {id, state, parameter ? parameter->GetClassId() : uint16_t{0},
             parameter && parameter->GetClassId() == kClassId_KvInt ? parameter->GetInt() : 0});
        mStates[id] = state;
    }
    void Disconnect(int8_t id, uint16_t reason) override { mPartings.push_back({id, reason}); }
    uint16_t GetState(int8_t id) const override {
        // Looking up with find keeps the query from adding an entry for an unknown id.
        const auto found = mStates.find(id);
        return found == mStates.end() ? kUserConnectState_Unconnected : found->second;
    }
    void Reset() override {}
    void RegisterEndPointFactories() override {}
    bool AcceptEndPoint(KvEndPoint*) override { return false; }
    void CountOffence(int8_t id) override { mOffences.push_back(id); }

    // Forgets the states as well as the records, so every id reads as unconnected afterwards.
    void Clear() {
        mStates.clear();
        mChanges.clear();
        mPartings.clear();
        mOffences.clear();
    }

    std::map<int8_t, uint16_t> mStates;
    std::vector<Change> mChanges;
    std::vector<Parting> mPartings;
    std::vector<int8_t> mOffences;
};
