#include "net/game/message_senders.h"

#include <array>
#include <cstddef>

#include "framework/messages/message_ids.h"

namespace {

// Ids only the server sends to the others, and ids a machine posts only to itself: a client
// that sent one would decide for everybody, or work the server's own screens and files.
constexpr uint16_t kServerOnlyIds[] = {
    // The game state, the groups and the connection of each machine.
    kMsgID_GroupStateRequest, kMsgID_StateChangeRequest, kMsgID_GameStateChanging, kMsgID_GameStateChanged,
    kMsgID_Disconnect, kMsgID_QuitRequestA, kMsgID_QuitRequestB, kMsgID_PlayerAdmitted, kMsgID_PasswordQuery,
    kMsgID_PasswordAnswer, kMsgID_SynchData, kMsgID_HostSelected, kMsgID_ReturnedToShell,
    kMsgID_PlayerJoinedGroup, kMsgID_PlayerLeftGroup, kMsgID_PlayerJoined, kMsgID_PlayerLeft, kMsgID_QuitGame,
    kMsgID_QuitToMenu,
    // A line typed here goes to the relay as a request; the relay alone shows lines to the others.
    kMsgID_LocalChatLine, kMsgID_ChatLine,
    // Saves, journals and replays.
    kMsgID_StartJournalRecording, kMsgID_AddSlot61, kMsgID_RemoveSlot61, kMsgID_StartJournalPlayback,
    kMsgID_AddSlot62, kMsgID_EndMissionA, kMsgID_EndMissionB, kMsgID_SaveGame, kMsgID_LoadGame,
    kMsgID_QuickSave, kMsgID_QuickLoad, kMsgID_ToggleJournalRecording, kMsgID_QuickSaveResult,
    kMsgID_RestartTimeLimit, kMsgID_QuickLoadBegins,
    // Missions, maps and the managers' reset.
    kMsgID_LoadMissionFile, kMsgID_LoadEnvironment, kMsgID_LoadTOE, kMsgID_LoadMap, kMsgID_ResetManagers,
    kMsgID_LoadMission, kMsgID_MissionLoaded, kMsgID_CreateMPToe,
    // The window, the screens, the cursor and the cameras.
    kMsgID_WindowFocus, kMsgID_AppActive, kMsgID_DeferDispatch, kMsgID_CharTyped, kMsgID_CursorX,
    kMsgID_CursorY, kMsgID_ButtonDown, kMsgID_ButtonUp, kMsgID_RightButtonUp, kMsgID_InputMissionStart,
    kMsgID_OpenScreen, kMsgID_CloseAllScreens, kMsgID_DoubleClickDown, kMsgID_DoubleClickUp,
    kMsgID_KeyCaptured, kMsgID_ToggleCamera, kMsgID_CameraView, kMsgID_ZoomPresetIn, kMsgID_ZoomPresetOut,
    kMsgID_ZoomStepIn, kMsgID_ZoomStepOut, kMsgID_ObserverNightVision, kMsgID_MapZoomIn, kMsgID_MapZoomOut,
    kMsgID_GhostCamera, kMsgID_RecordBookmarks, 490, 491, 492, 493, 494, 495, 496, 497, 498,
    kMsgID_CameraAttach, kMsgID_EditGhostAnchor, kMsgID_CameraReanchor, kMsgID_BookmarkPagePrevious,
    kMsgID_BookmarkPageNext,
    // Cheats.
    kMsgID_ToggleShadow, kMsgID_ToggleTeamShadow, kMsgID_ToggleSuperman, kMsgID_ToggleTeamSuperman,
    kMsgID_SetUnlimitedAmmo, kMsgID_SetInvulnerable,
    // The rules: players, companies and leaders.
    kMsgID_PlayerAdded, kMsgID_RemovePlayer, kMsgID_PlayerDataRequest, kMsgID_PlayerData,
    kMsgID_UpdatePlatoonLeader, kMsgID_OrganisationValues, kMsgID_IncCompanyRespawns,
    // The lobby's assignments and its flow.
    234, 236, 238, kMsgID_SetupTimeLeft, kMsgID_GameTypeAssignment, kMsgID_MissionAssignment, 244, 246, 248,
    250, 252, kMsgID_TeamAssignment, kMsgID_KitAssignment, kMsgID_ActorAssignment, 259, 261,
    kMsgID_SetupTimeAssignment, 265, 267, 269, 271, 273, 275, 277, 279, 283, kMsgID_ObserverAssignment, 289,
    291, kMsgID_PlayerReadyAssignment, kMsgID_MissionStarts, kMsgID_AccessAssigned,
    kMsgID_ServerAccessAssigned, kMsgID_AccessRefused, kMsgID_ServerAccessReleased, kMsgID_AccessGranted,
    kMsgID_KickPlayer, 309, kMsgID_KickVoteStart, kMsgID_KickVoteStop, kMsgID_MayVote, kMsgID_Vote, 316,
    kMsgID_StartCountdown, 321, 323, 325, kMsgID_ReturnToLobby,
    // The exchange of tables with a joining client.
    kMsgID_SynchGuns, kMsgID_SynchBegin, kMsgID_SynchEnvelope, kMsgID_SynchEnd, kMsgID_SynchHandHeldItems,
    kMsgID_SynchActors, kMsgID_SynchProjectiles, kMsgID_SynchVehicles, kMsgID_SynchCombatModel,
    kMsgID_SynchCurrentMission, kMsgID_SynchActorFileNames, kMsgID_SynchGameTypes, kMsgID_SynchMissions,
    kMsgID_SynchMod,
    // What happens in the world by the server's word.
    kMsgID_PlayerTookSoldier, kMsgID_ObservedObject, kMsgID_DeleteGameObject, kMsgID_SpottingDistance,
    kMsgID_SetSimFlag, kMsgID_ReturnToWorld, kMsgID_TakeOutOfWorld, kMsgID_SoldierCasualty,
    kMsgID_EmptyFourTwentyOne, kMsgID_VehicleCasualty, kMsgID_StunEnd, kMsgID_ProjectileSubstitute,
    kMsgID_RaiseTarget, kMsgID_PlayAnimationFile, kMsgID_DestroyObject, kMsgID_SpotlightTrack,
    kMsgID_BirdTakeFlight, kMsgID_OperateDoor, kMsgID_SetDoorLocked, kMsgID_TeamEvent, kMsgID_AddMapMarker,
    kMsgID_RemoveMapMarker};

// Requests for the server's rules, which answer them to everybody who must know.
constexpr uint16_t kToServerIds[] = {kMsgID_RequestControl,
                                     kMsgID_ObserveHuman,
                                     kMsgID_RelayedChatLine,
                                     kMsgID_AddPlayerRequest,
                                     233,
                                     235,
                                     237,
                                     243,
                                     245,
                                     247,
                                     249,
                                     251,
                                     kMsgID_TeamAssignmentRequest,
                                     255,
                                     257,
                                     260,
                                     262,
                                     264,
                                     266,
                                     268,
                                     270,
                                     272,
                                     274,
                                     276,
                                     278,
                                     282,
                                     284,
                                     288,
                                     290,
                                     kMsgID_PlayerReadyRequest,
                                     298,
                                     299,
                                     301,
                                     308,
                                     313,
                                     315,
                                     320,
                                     322,
                                     324,
                                     384};

constexpr size_t kKnownIds = 1024;

struct SendersTable {
    std::array<KvMessageSenders, kKnownIds> mOf{};

    SendersTable() {
        mOf.fill(KvMessageSenders::kAnyPlayer);
        for (uint16_t id : kToServerIds) {
            mOf[id] = KvMessageSenders::kToServer;
        }
        for (uint16_t id : kServerOnlyIds) {
            mOf[id] = KvMessageSenders::kServerOnly;
        }
    }
};

} // namespace

KvMessageSenders KvWhoMaySend(uint16_t id) {
    static const SendersTable table;
    // No handler hears an id past the table, so nobody gains by sending one.
    return id < kKnownIds ? table.mOf[id] : KvMessageSenders::kServerOnly;
}
