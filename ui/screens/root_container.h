#pragma once

#include <cstdint>

#include "foundation/strings/wide_string.h"
#include "ui/framework/root_container.h"

class KvGameMessage;

// The game's root of the screens: every screen of "oru.res" is a named child, opened and closed
// through the root's own open list. On top of it runs the game's screen flow: the screens each
// phase of the game wants, the outcome of a join, and a fire team's radio report turned into a
// text line for the players of the team's side.
class OruRootContainer : public KvRootContainer {
public:
    // A fire team's report codes, each a text of the screens' table from this entry on.
    static constexpr int32_t kReportCodes = 22;
    static constexpr uint32_t kReportTextBase = 114;

    // The root's own, then 39, 66, 67, 98, 146, 169, 174, 195, 466, 467, 479-488, 504 and 505.
    void RegisterHandlers() override;
    void UnregisterHandlers() override;
    // 183 closes every screen; 186 moves the focus; the rest is the root's.
    void ProcessMessage(KvGameMessage* message) override;

    // Posts 181 with the root as opener, or 182: the screen is open (or closed) when this returns.
    void OpenScreenByName(const char* name);
    void CloseScreenByName(const char* name);
    bool IsScreenOpenA(const char* name) const;
    void CloseEveryScreen();

    // 39 {KvULong new, KvULong old}: the screens of the new phase, and the steps from loading to
    // the running mission.
    void HandleGameStateChange(KvGameMessage* message);
    // 98 {KvChar slot, KvInt result}: where the local player's join led.
    void HandleConnectionResult(KvGameMessage* message);
    // 504 {KvInt company, platoon, fire team, report code}, the server's only: a chat line (90)
    // from the platoon's leader to the company's players, the team's call sign and the report.
    void HandleTeamReport(KvGameMessage* message);
    // 466 and 467 {KvBool}: the Escape and command-mode keys, by the phase and the bottom screen
    // of the open list; nothing while the flag is true.
    void HandleEscape(KvGameMessage* message);
    void HandleCommandMode(KvGameMessage* message);
    // 174 {KvBool}: the console screen opened or closed, outside a multiplayer game.
    void HandleConsole(KvGameMessage* message);
    // 169 and 195 {KvBool}: the chat bar opened (for the team on 195) or closed, in a
    // multiplayer game with a player at the keys.
    void HandleChatBar(KvGameMessage* message);
    // 479 to 488 {KvBool}: the options' chat line of the key said, in a multiplayer game.
    void HandleChatMacro(KvGameMessage* message);
    // 146 {KvUInt result}: a mission that could not load (0) leads back to "MAIN".
    void HandleMissionLoadResult(KvGameMessage* message);
    // 66 {KvBool success}: a notice line for the local player.
    void HandleQuickSaveResult(KvGameMessage* message);
    // The quick load's outcome, as the state manager reports it with the restart of the time
    // limit: a line for the player.
    void HandleQuickLoadResult(KvGameMessage* message);
    // The target closed when open, else opened with the screen below it as its opener, so that
    // its activations bubble there; nothing for none.
    void ToggleWithRelink(const char* name);
    // 505 {KvUInt id, KvStr text, KvFloat seconds, KvBool, KvBool second[, KvUInt id, KvStr text]}:
    // the texts (by id, or their own for 0xFFFFFFFF) in "ACTION_INFO", centred and opened for
    // that long; no time closes it.
    void HandleActionInfo(KvGameMessage* message);
    int32_t GetShownEventCount() const { return mShownEvents; }
    static constexpr const char* kActionInfo = "ACTION_INFO";

private:
    // The mission a replay was recorded in, loaded as a mission is; false when the replay's
    // head does not read.
    bool LoadReplayMission();
    // The replay's journal playing in its mission; false when it will not.
    bool StartReplay();
    // Back where the replay was asked for, the debriefing (marker 27) or the list, with the
    // message that it cannot be played.
    void ReturnFromFailedReplay(int32_t marker);
    // "DIALOG_INFO" with the text, over the screen, which hears its button.
    void TellReplayFailure(const char* over, const KvWString& text);
    // 186 with a navigation key becomes a 184 move of the topmost visible screen's focus.
    void HandleKeyUp(KvGameMessage* message);
    // The bottom (0) or second (1) entry of the open list; null past it.
    const KvComponent* OpenScreenAt(size_t index) const;
    int32_t mShownEvents = 0;
    uint8_t mFlowRegistered = 0;
    // What the debriefing is to say when the replay watched from it could not be played.
    KvWString mReplayFailure;
};
