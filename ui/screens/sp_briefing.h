#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "ui/screens/ui_screen.h"

class ActorFile;
class CampaignStateFile;
class CampaignTeamRecord;
class PersistentActor;
class KvRandom;
class MissionFile;
class UIImageBox;
class UITextBox;
class UIHuman;
class UISelector;
class UITextComponent;

// The single-player briefing ("SINGLE_BRIEFING", UI type 53): the mission chosen, told in five
// views that share one panel, with the spoken briefing, then back to where it was chosen or on
// into the mission. Every show rebuilds the views from the mission the data manager holds now.
class SPBriefing : public UIScreen {
public:
    static constexpr uint8_t kUIType = 53;
    // The PLAY label while the briefing can be started, and while it speaks.
    static constexpr uint32_t kPlayLabel = 0x02600014u;
    static constexpr uint32_t kStopLabel = 0x02600015u;
    static constexpr int32_t kObjectiveButtons = 4;
    static constexpr int32_t kMaxMembers = 3;
    static constexpr uint32_t kLaunchState = 4;

    // The names under which the UI data manager keeps the members' soldiers.
    static constexpr const char* kSoldierNames[kMaxMembers] = {"UI_Soldier", "UI_Soldier1", "UI_Soldier2"};

    SPBriefing() = default;
    ~SPBriefing() override;
    SPBriefing(const SPBriefing&) = delete;
    SPBriefing& operator=(const SPBriefing&) = delete;

    void CreateGraphics() override;
    void SetVisible(bool on) override;
    void Update() override;
    // The squad in the menu scene, only while the team shows, between the backdrop and the controls.
    void UpdateChildren() override;
    void ProcessMessage(KvGameMessage* message) override;
    // Into the mission: the state pushed and the loading state asked for.
    void Accept() override;
    // Back to the campaign's missions or the quick mission, whichever chose this one.
    void Back() override;

    void ShowBriefingTab();
    void ShowObjectivesTab();
    void ShowEquipmentTab();
    void ShowTeamTab();
    void ShowIntelTab();
    void PlayBriefingVoice();
    // The objective's heading, text and picture on the objectives tab; an index past the
    // objectives empties both texts and still picks that objective's picture and button.
    void ShowObjective(int32_t index);
    // The intel the campaign has released up to its current mission, the newest shown; outside a
    // campaign none, and the intel tab disabled.
    void BuildIntelList();
    // Row `row` of the intel list: its text and picture; a row past the list empties the text and
    // keeps the picture.
    void ShowIntel(int32_t row);

    // The outfits the mission offers, then outside a campaign the unlocked ones; the one the
    // campaign remembers, or the first, selected and shown. Outfits unknown or without three kits
    // are logged and left out; with none CONTINUE is disabled.
    void BuildOutfitList();
    // The outfit of list row `row`: its name, each member's first four items and the text
    // describing the outfit and each kind of item once; each member's first item in his soldier's
    // hand. A row past the list only empties the text.
    void ShowOutfit(int32_t row);
    // The list row chosen now (page plus cursor); -1 with an empty list.
    int32_t GetSelectedOutfitRow() const;
    const std::vector<int32_t>& GetOutfitIndices() const { return mOutfitIndices; }

    // The squad: outside a campaign drawn from the recruit pool, its rows without statistics;
    // each member's menu soldier dressed as his actor and stood at his place.
    void LoadTeam();
    // One recruit file per member from the pool "actor\team members", all different: drawn at
    // random, and drawn again in bands when two came out alike. A pool smaller than the squad
    // gives what it has, once each, and says so.
    void PickRandomTeam();
    // The pool's indices PickRandomTeam takes, one per member; fewer for a short pool.
    static std::vector<int32_t> DrawRecruits(int32_t poolSize, int32_t members, KvRandom& random);
    // The actor of member `member`: in a campaign his place's own, else the data manager's
    // record of his file.
    ActorFile* GetActorFile(int32_t member) const;
    // Place `place` of the campaign's current squad; null outside a campaign.
    PersistentActor* GetPersistentActor(int32_t place) const;
    // The fallen of the mission's squad moved behind the living and replaced by recruits this
    // squad never drew; the campaign state saved when one was given.
    void ReplaceFallenMembers(CampaignTeamRecord& team);
    // A recruit this squad never drew into `place`, loaded with his file's skills.
    void RecruitMember(CampaignTeamRecord& team, PersistentActor& place, int32_t member);
    // "shots/hits/accuracy%", the accuracy at most 100 and 0 without shots.
    static KvWString HitText(const PersistentActor& place);
    // The squad as the mission loads it, "avatar.toe" in the temporary folder: one company,
    // platoon and fire team, an actor entry per member with his file and his outfit's kit.
    void WriteTeamSetup();
    const KvString& GetRecruitFile(int32_t member) const { return mRecruitFiles[member]; }
    // Where the three soldiers stand in the menu scene.
    static constexpr float kSoldierPositions[kMaxMembers][3] = {
        {2.0f, -0.1f, 0.0f}, {3.0f, -0.75f, 0.0f}, {3.0f, 0.65f, 0.0f}};
    static constexpr const char* kRecruitFolder = "actor\\team members";
    static constexpr uint32_t kStatusText = 0x02600060u;

    // The picture of objective `index`: "<mission>_briefing.kvb" with a game type, else
    // "<mission>_obj_<index>.kvb", each only when the data holds it, else the fallback.
    static KvString ObjectiveImageName(const MissionFile& mission, bool gameType, int32_t index);
    static constexpr const char* kNoBriefingImage = "no_briefing.kvb";

    // "%.3s_briefing.wav" of the map name: the voice files are named by the map's code.
    static KvString VoiceFileName(const MissionFile& mission);
    // "%s_briefing.kvb" of the mission file's base name.
    static KvWString ImageFileName(const MissionFile& mission);

    int32_t GetMemberCount() const { return mMemberCount; }
    bool ShowsEquipment() const { return mShowEquipment != 0; }
    int32_t GetCurrentObjective() const { return mObjectiveIndex; }
    // (campaign mission, entry) per intel row, in row order.
    const std::vector<std::pair<int32_t, int32_t>>& GetIntelEntries() const { return mIntelEntries; }
    // Null for a member past the squad, and while hidden.
    UIHuman* GetSoldier(int32_t member) const {
        return member >= 0 && member < kMaxMembers ? mSoldiers[member] : nullptr;
    }

private:
    enum View : int32_t { kBriefingView, kObjectiveView, kEquipmentView, kTeamView, kIntelView, kViews };
    void ShowView(int32_t view);
    void ShowTab(uint32_t tab);
    // The view's text one line up or down, and its scroll buttons after.
    void ScrollView(const KvComponent& button, bool down);
    void StepObjective(int32_t step);
    void ReleaseSoldiers();
    // The outfit the campaign chose for its current mission; empty outside a campaign.
    KvString RememberedOutfit() const;
    // The record of the campaign's current mission, the first for an index outside the list;
    // null outside a campaign.
    CampaignTeamRecord* MissionRecord() const;
    void LoadCampaignTeam();
    void SaveCampaignState() const;
    void ShowTeamRow(int32_t member, const ActorFile* actor);
    // A control of the team rows, by name.
    KvComponent* TeamControl(const std::string& name) const;
    // A control of the equipment rows, by name.
    KvComponent* EquipmentControl(const std::string& name) const;

    MissionFile* mMission = nullptr;
    CampaignStateFile* mCampaignState = nullptr;
    UISelector* mIntelList = nullptr;
    std::vector<std::pair<int32_t, int32_t>> mIntelEntries;
    UISelector* mOutfitList = nullptr;
    KvString mRecruitFiles[kMaxMembers];
    uint16_t mActorIds[kMaxMembers] = {0xFFFF, 0xFFFF, 0xFFFF};
    std::vector<int32_t> mOutfitIndices;
    UIHuman* mSoldiers[kMaxMembers] = {};
    KvComponent* mObjectiveButtons[kObjectiveButtons] = {};
    KvComponent* mViews[kViews] = {};
    KvComponent* mImages[kViews] = {};
    UITextBox* mTexts[kViews] = {};
    KvComponent* mPrev[kViews] = {};
    KvComponent* mNext[kViews] = {};
    UITextComponent* mPlay = nullptr;
    KvComponent* mHeading = nullptr;
    KvComponent* mSubtitle = nullptr;
    int32_t mObjectiveIndex = 0;
    int32_t mMemberCount = kMaxMembers;
    uint8_t mShowEquipment = 0;
};
