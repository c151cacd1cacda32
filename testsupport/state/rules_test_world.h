/*
 * Holds the lobby's players, the soldiers, vehicles, kit restrictions and file lists a test sets
 * up, and answers the managers' questions by searching them. State and data questions arrive
 * through the routers, which share them with the session's double; the network, simulation and UI
 * pointers are aimed straight at the world object and go back to the defaults when it dies. The
 * Add methods own what they create and return a reference for further changes. Lookups that find
 * nothing answer null, false, -1 or a marker text, so a test need only fill in what it uses.
 */
#pragma once

// Stand-ins for the managers the rules manager asks about the lobby and the world, for the rules
// manager's tests only. A TsRulesWorld is the network, simulation and UI manager and the world's
// part of the state and data managers for its lifetime.

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "foundation/strings/string.h"
#include "framework/interfaces/network_mgr_interface.h"
#include "framework/interfaces/simulation_mgr_interface.h"
#include "framework/interfaces/ui_mgr_interface.h"
#include "framework/messages/game_message.h"
#include "state/records/game_records.h"
#include "testsupport/foundation/text.h"
#include "testsupport/state/rules_test_state.h"

// Its place in the organisation and its answers are plain fields, which a test may change at any
// time through the reference from AddSoldier.
class TsRulesSoldier final : public IOruRulesSoldier {
public:
    int32_t GetObjectId() const override { return mObjectId; }
    bool IsHuman() const override { return mHuman; }
    int32_t GetCompanyIndex() const override { return mCompany; }
    int32_t GetPlatoonIndex() const override { return mPlatoon; }
    int32_t GetFireTeamIndex() const override { return mFireTeam; }
    int32_t GetMemberIndex() const override { return mMember; }
    // Keeps the state it was asked about before answering, so a test can check the question even
    // when the answer is no. The field is wider than the argument, which lets -1 mean that nothing
    // was asked yet.
    bool AcceptsCasualty(uint8_t state) override {
        mLastState = state;
        return mAccepts;
    }
    int32_t GetRespawnCount() const override { return mRespawns; }
    bool IsRespawnBarred() const override { return mBarred; }

    int32_t mObjectId = -1;
    bool mHuman = true;
    int32_t mCompany = 0;
    int32_t mPlatoon = 0;
    int32_t mFireTeam = 0;
    int32_t mMember = 0;
    bool mAccepts = true;
    int32_t mLastState = -1;
    int32_t mRespawns = 0;
    bool mBarred = false;
};

// Works as the soldier does, but the casualty state has 16 bits here. The company is not kept in
// the vehicle; the world holds it in mVehicleCompany.
class TsRulesVehicle final : public IOruRulesVehicle {
public:
    bool AcceptsCasualty(uint16_t state) override {
        mLastState = state;
        return mAccepts;
    }
    int32_t GetEntryIndex() const override { return mEntry; }

    bool mAccepts = true;
    int32_t mLastState = -1;
    int32_t mEntry = 0;
};

// Not copyable, because the global pointers and the routers hold this object's address.
class TsRulesWorld final : public OruDefaultStateMgr,
                           public OruDefaultNetworkMgr,
                           public OruDefaultSimulationMgr,
                           public OruDefaultDataMgr,
                           public OruDefaultUIMgr {
public:
    TsRulesWorld() {
        TsRulesStateRouter::Get().Attach(&TsRulesStateRouter::Get().mWorld, this);
        TsRulesDataRouter::Get().Attach(&TsRulesDataRouter::Get().mWorld, this);
        gIOruNetworkMgr = this;
        gIOruSimulationMgr = this;
        gIOruUIMgr = this;
    }
    ~TsRulesWorld() override {
        // The routers fall back to the default managers only if the session's part is gone as
        // well; the three pointers below have no second part and are reset at once.
        TsRulesStateRouter::Get().Attach(&TsRulesStateRouter::Get().mWorld, nullptr);
        TsRulesDataRouter::Get().Attach(&TsRulesDataRouter::Get().mWorld, nullptr);
        gIOruNetworkMgr = &OruDefaultNetworkMgr::Instance();
        gIOruSimulationMgr = &OruDefaultSimulationMgr::Instance();
        gIOruUIMgr = &OruDefaultUIMgr::Instance();
    }
    TsRulesWorld(const TsRulesWorld&) = delete;
    TsRulesWorld& operator=(const TsRulesWorld&) = delete;

    // ---- the state manager ----
    bool IsModeFlagSet(uint32_t mask) const override { return (mModeFlags & mask) != 0; }
    OruGameInfo* GetOruGameInfo() const override { return mGameInfo.get(); }
    bool IsThreatIndicatorOptionOn() const override { return mThreatOption; }

    // ---- the network manager ----
    bool IsLocalGame() const override { return mLocalGame; }
    // The highest position is one less than the count: three players give 2, and an empty lobby
    // gives -1, so a loop from 0 up to and including it does not run.
    int32_t GetHighestPosition() const override { return static_cast<int32_t>(mPlayers.size()) - 1; }
    OruPlayerInfo* GetPlayerAt(int32_t position) const override {
        return position >= 0 && position < static_cast<int32_t>(mPlayers.size()) ? mPlayers[position].get()
                                                                                 : nullptr;
    }
    // A slot is the player's mSystemId and need not equal his position. Empty positions are
    // skipped, and if two players share a slot the one added first is found.
    OruPlayerInfo* GetPlayerBySlot(int8_t slot) const override {
        for (const auto& player : mPlayers) {
            if (player && player->mSystemId == slot) {
                return player.get();
            }
        }
        return nullptr;
    }
    // A player in the next position.
    OruPlayerInfo& AddPlayer(int8_t slot, const char* name) {
        mPlayers.push_back(std::make_unique<OruPlayerInfo>());
        mPlayers.back()->mSystemId = slot;
        mPlayers.back()->mUserName = name;
        return *mPlayers.back();
    }

    // ---- objects ----
    // The data manager's record getter of the same name stays as the default answers it.
    using OruDefaultDataMgr::GetVehicle;
    IOruRulesSoldier* GetSimHumanOrVehicle(int32_t objectId) const override {
        auto it = mSoldiers.find(objectId);
        return it == mSoldiers.end() ? nullptr : it->second.get();
    }
    IOruRulesVehicle* GetVehicle(int32_t objectId, int32_t* company) const override {
        auto it = mVehicles.find(objectId);
        if (it == mVehicles.end()) {
            return nullptr;
        }
        *company = mVehicleCompany.at(objectId);
        // The company was read with at(), which throws if the id is missing, so add vehicles
        // through AddVehicle, which fills both maps. For an unknown vehicle the caller's company
        // is left unchanged.
        return it->second.get();
    }
    bool GetObjectOwner(int32_t objectId, int8_t* owner) const override {
        auto it = mOwners.find(objectId);
        if (it == mOwners.end()) {
            return false;
        }
        *owner = it->second;
        return true;
    }
    bool IsPlayerControlled(int32_t objectId, int8_t* player) const override {
        auto it = mOwners.find(objectId);
        // Being listed in mAIDriven is what counts, not the value stored: mAIDriven[7] = false
        // still makes object 7 AI-driven. GetObjectOwner ignores that map and goes on naming the
        // owner.
        if (it == mOwners.end() || mAIDriven.count(objectId) != 0) {
            return false;
        }
        *player = it->second;
        return true;
    }
    bool HasLocalSoldier() const override { return mHasLocalSoldier; }
    // Also records the owner, slot 0 unless given, so the soldier counts as player controlled at
    // once. Using an id again destroys the earlier soldier and leaves references to it dangling.
    TsRulesSoldier& AddSoldier(int32_t objectId, int32_t company, int32_t platoon, int32_t fireTeam,
                               int32_t member, int8_t owner = 0) {
        auto soldier = std::make_unique<TsRulesSoldier>();
        soldier->mObjectId = objectId;
        soldier->mCompany = company;
        soldier->mPlatoon = platoon;
        soldier->mFireTeam = fireTeam;
        soldier->mMember = member;
        mOwners[objectId] = owner;
        // The reference is taken before the move empties the pointer; the soldier itself stays
        // where it is in memory.
        auto& ref = *soldier;
        mSoldiers[objectId] = std::move(soldier);
        return ref;
    }
    // Sets no owner, so GetObjectOwner and IsPlayerControlled answer false for the vehicle until a
    // test adds its id to mOwners.
    TsRulesVehicle& AddVehicle(int32_t objectId, int32_t company, int32_t entry) {
        auto vehicle = std::make_unique<TsRulesVehicle>();
        vehicle->mEntry = entry;
        mVehicleCompany[objectId] = company;
        auto& ref = *vehicle;
        mVehicles[objectId] = std::move(vehicle);
        return ref;
    }

    // ---- data ----
    struct KitRestriction final : public IOruRulesKitRestriction {
        const KvString& GetName() const override { return mName; }
        bool IsActorAllowed(const KvString& actor) const override { return !(actor == mBannedActor); }
        bool IsKitAllowed(const KvString&, const KvString& kit) const override {
            return !(kit == mBannedKit);
        }
        KvString GetDefaultActor() const override { return mDefaultActor; }
        const KvString& GetDefaultKit(const KvString&) const override { return mDefaultKit; }

        KvString mFile;
        KvString mName;
        KvString mBannedActor;
        KvString mBannedKit;
        KvString mDefaultActor;
        KvString mDefaultKit;
    };
    const IOruRulesKitRestriction* FindKitRestriction(const KvString& fileName) const override {
        for (const auto& r : mKitRestrictions) {
            if (r->mFile == fileName) {
                return r.get();
            }
        }
        return nullptr;
    }
    // The id is the file's index in mMissionFiles, so GetMissionNames can turn it back into a
    // name. Changing the list's order changes the ids.
    int16_t GetMissionId(const KvString& fileName) const override {
        for (size_t i = 0; i < mMissionFiles.size(); ++i) {
            if (fileName == mMissionFiles[i].c_str()) {
                return static_cast<int16_t>(i);
            }
        }
        return -1;
    }
    int16_t GetGameTypeId(const KvString& fileName) const override {
        for (size_t i = 0; i < mGameTypeFiles.size(); ++i) {
            if (fileName == mGameTypeFiles[i].c_str()) {
                return static_cast<int16_t>(i);
            }
        }
        return -1;
    }
    bool GetMissionNames(int16_t id, OruRulesShownName* name, OruRulesShownName* mapName) const override {
        if (id < 0 || id >= static_cast<int16_t>(mMissionFiles.size())) {
            return false;
        }
        // The name travels as text, with -1 as its string id: a file "a.mis" gives "mission a.mis"
        // and "map a.mis", so a test can tell the two apart.
        name->mStringId = -1;
        name->mText = (std::string("mission ") + mMissionFiles[id]).c_str();
        mapName->mStringId = -1;
        mapName->mText = (std::string("map ") + mMissionFiles[id]).c_str();
        return true;
    }
    bool GetGameTypeName(int16_t id, OruRulesShownName* name) const override {
        // One game type can have an id and yet no name, which GetGameTypeId alone would not show.
        // The default -1 matches none, as negative ids are refused first.
        if (id < 0 || id >= static_cast<int16_t>(mGameTypeFiles.size()) || mGameTypeWithoutRecord == id) {
            return false;
        }
        name->mStringId = -1;
        name->mText = (std::string("type ") + mGameTypeFiles[id]).c_str();
        return true;
    }

    // ---- the user interface ----
    KvWString LookUpText(const KvString& key) const override {
        auto it = mTexts.find(TsText(key));
        // An unknown key gives a visible marker rather than an empty text, so a missing entry
        // shows up in a comparison.
        return it == mTexts.end() ? KvWString("!missing") : KvWString(it->second.c_str());
    }

    uint32_t mModeFlags = 0;
    std::unique_ptr<OruGameInfo> mGameInfo = std::make_unique<OruGameInfo>();
    bool mThreatOption = true;
    bool mLocalGame = false;
    std::vector<std::unique_ptr<OruPlayerInfo>> mPlayers;
    std::map<int32_t, std::unique_ptr<TsRulesSoldier>> mSoldiers;
    std::map<int32_t, std::unique_ptr<TsRulesVehicle>> mVehicles;
    std::map<int32_t, int32_t> mVehicleCompany;
    std::map<int32_t, int8_t> mOwners;
    std::map<int32_t, bool> mAIDriven;
    bool mHasLocalSoldier = true;
    std::vector<std::unique_ptr<KitRestriction>> mKitRestrictions;
    std::vector<std::string> mMissionFiles;
    std::vector<std::string> mGameTypeFiles;
    int16_t mGameTypeWithoutRecord = -1;
    std::map<std::string, std::string> mTexts;
};

// A message naming a record by text, followed by its numbers.
inline KvGameMessage* RulesTestNamed(uint16_t id, const char* name, std::vector<uint32_t> values) {
    KvGameMessage* m = KvGameMessage::Create(id);
    m->AddStr(name);
    for (uint32_t v : values) {
        m->AddULong(v);
    }
    return m;
}
