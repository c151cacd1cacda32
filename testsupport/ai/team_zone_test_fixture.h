/*
 * Puts a data manager with one in-memory mission behind gIOruDataMgr, so code asking for the
 * current mission gets what the test stored. SetUp gives the mission an empty setup and then
 * installs the manager; AddStation fills that setup, and TearDown restores the former manager
 * before the base fixture tears down. CountHeld and Written turn a station list and a behaviour
 * into values a test can compare.
 */
#pragma once

// A fire team for the zone behaviours, with a current mission whose set-up stations each test adds.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "ai/behaviors/team_zone_behavior.h"
#include "data/mission/mission_file.h"
#include "data/mission/setup_file.h"
#include "foundation/streams/binary_writer.h"
#include "framework/interfaces/data_mgr_interface.h"
#include "testsupport/ai/ai_team_test_fixture.h"

class ZoneTestData final : public OruDefaultDataMgr {
public:
    MissionFile* GetCurrentMission() override { return &mMission; }
    MissionFile mMission;
};

// A fire team with the current mission's set-up stations that a test adds.
class AITeamZoneTest : public AITeamTest {
protected:
    void SetUp() override {
        AITeamTest::SetUp();
        mData.mMission.mSetup = std::make_unique<SetupFile>();
        mPreviousData = gIOruDataMgr;
        gIOruDataMgr = &mData;
    }
    void TearDown() override {
        gIOruDataMgr = mPreviousData;
        AITeamTest::TearDown();
    }
    void AddStation(int32_t id, const KvVector3& pos0, const KvVector3& pos1) {
        SetupFileStationEntry station;
        station.mVaskId = id;
        station.mPos0 = pos0;
        station.mPos1 = pos1;
        // SetUp must have run first, since it creates the mSetup dereferenced here.
        mData.mMission.mSetup->mStations.Add(station);
    }
    static int32_t CountHeld(const AIZoneStationList& list) {
        int32_t held = 0;
        for (size_t i = 0; i < list.size(); ++i) {
            // An occupant of -1 marks a free station, so occupants 4, -1 and 0 count as two held.
            held += list[i].mOccupant != -1 ? 1 : 0;
        }
        return held;
    }
    static std::vector<uint8_t> Written(const AIBehavior& behavior) {
        KvBinaryWriter out;
        behavior.Write(out);
        return out.Bytes();
    }

    ZoneTestData mData;
    IOruDataMgr* mPreviousData = nullptr;
};
