/*
 * Provides a do-nothing state manager, so code that calls through the global interface pointer has
 * an object to talk to even when no working manager is installed. Queries return fixed neutral
 * answers: false, zero, null, a no-object id or a shared empty string. Setters and commands
 * discard their input, so nothing set here can be read back and no call order matters. One static
 * instance backs both the global pointer and the accessor, and no method here reads or writes its
 * members.
 */
#include "state/default_state_mgr.h"

namespace {

// Internal linkage keeps this name private to this source file, so other code reaches the object
// through Instance() or gIOruStateMgr. It has static storage, so nobody may delete it through
// either route.
OruDefaultStateMgr sDefaultStateMgr;

// The function-local static is built on the first call, so the getters still return a constructed
// object if they run during another source file's static initialisation. Returning a reference to
// a temporary instead would dangle. Every file name getter below shares this one object, so its
// address does not tell a replay name from a map name.
const KvFileName& EmptyFileName() {
    static const KvFileName empty{""};
    return empty;
}

// Same first-use construction as EmptyFileName, kept separate because GetClientAddress must return
// a reference to a KvString rather than a KvFileName.
const KvString& EmptyString() {
    static const KvString empty{""};
    return empty;
}

} // namespace

// Starts out aimed at the default object, not null. The pointer itself is not const, so it can be
// aimed at another manager; Instance() is unaffected by that and goes on returning the default
// one.
IOruStateMgr* gIOruStateMgr = &sDefaultStateMgr;

OruDefaultStateMgr& OruDefaultStateMgr::Instance() {
    return sDefaultStateMgr;
}

// Ignores both arguments and returns 0 every time, so it may be called repeatedly, or not at all,
// without changing any later answer. The void casts here and below only silence unused-parameter
// warnings.
int32_t OruDefaultStateMgr::Initialize(uint32_t value, const char* commandLine) {
    (void)value;
    (void)commandLine;
    return 0;
}

// Null here means there is no KvManager behind this object, so a caller that goes from the
// interface to the manager must test the result before using it.
KvManager* OruDefaultStateMgr::AsManager() {
    return nullptr;
}

OruConstants* OruDefaultStateMgr::GetConstants() const {
    return nullptr;
}

KvOptions* OruDefaultStateMgr::GetOptions() const {
    return nullptr;
}

KvDirectories* OruDefaultStateMgr::GetDirectories() const {
    return nullptr;
}

// Parses nothing and leaves IsCommandLineParsed() false, so a caller that guards on that flag will
// come here again each time, at no cost.
void OruDefaultStateMgr::ParseCommandLine() {}

bool OruDefaultStateMgr::IsModeFlagSet(uint32_t bits) const {
    (void)bits;
    return false;
}

// The change is dropped: after SetModeFlag(4, true), IsModeFlagSet(4) is still false.
void OruDefaultStateMgr::SetModeFlag(uint32_t bits, bool on) {
    (void)bits;
    (void)on;
}

void OruDefaultStateMgr::SetCommandLinePresent(bool on) {
    (void)on;
}

bool OruDefaultStateMgr::IsCommandLinePresent() const {
    return false;
}

void OruDefaultStateMgr::SetCommandLineParsed(bool on) {
    (void)on;
}

bool OruDefaultStateMgr::IsCommandLineParsed() const {
    return false;
}

uint32_t OruDefaultStateMgr::GetPreviousState() const {
    return 0;
}

uint32_t OruDefaultStateMgr::GetState() const {
    return 0;
}

// Consistent with GetPreviousState() and GetState(), which both return 0, so change-driven code
// sees no transition.
bool OruDefaultStateMgr::HasStateChanged() const {
    return false;
}

bool OruDefaultStateMgr::StatesDiffer(uint32_t a, uint32_t b) const {
    (void)a;
    (void)b;
    return false;
}

uint8_t OruDefaultStateMgr::GetPreviousLevel3() const {
    return 0;
}

uint8_t OruDefaultStateMgr::GetLevel3() const {
    return 0;
}

bool OruDefaultStateMgr::HasLevel3Changed() const {
    return false;
}

bool OruDefaultStateMgr::Level3ValuesDiffer(uint8_t a, uint8_t b) const {
    (void)a;
    (void)b;
    return false;
}

// The arguments are not examined, so the answer is false even for a state of 0 tested against 0.
// Do not use it to confirm the 0 that GetLevel3() reports.
bool OruDefaultStateMgr::StateLevel3Is(uint32_t state, uint8_t value) const {
    (void)state;
    (void)value;
    return false;
}

bool OruDefaultStateMgr::Level3Is1() const {
    return false;
}

bool OruDefaultStateMgr::Level3Is3() const {
    return false;
}

bool OruDefaultStateMgr::Level3Is4() const {
    return false;
}

bool OruDefaultStateMgr::Level3Is5() const {
    return false;
}

bool OruDefaultStateMgr::Level3Is6() const {
    return false;
}

bool OruDefaultStateMgr::Level3Is7() const {
    return false;
}

bool OruDefaultStateMgr::Level3Is8() const {
    return false;
}

uint8_t OruDefaultStateMgr::GetPreviousLevel2() const {
    return 0;
}

uint8_t OruDefaultStateMgr::GetLevel2() const {
    return 0;
}

bool OruDefaultStateMgr::HasLevel2Changed() const {
    return false;
}

bool OruDefaultStateMgr::Level2ValuesDiffer(uint8_t a, uint8_t b) const {
    (void)a;
    (void)b;
    return false;
}

bool OruDefaultStateMgr::StateLevel2Is(uint32_t state, uint8_t value) const {
    (void)state;
    (void)value;
    return false;
}

bool OruDefaultStateMgr::Level2Is1() const {
    return false;
}

bool OruDefaultStateMgr::Level2Is2() const {
    return false;
}

bool OruDefaultStateMgr::Level2Is3() const {
    return false;
}

// Agrees with Level2Is2() and Level2Is3(), which are both false because the level is reported as
// 0.
bool OruDefaultStateMgr::Level2Is2Or3() const {
    return false;
}

bool OruDefaultStateMgr::IsPaused() const {
    return false;
}

bool OruDefaultStateMgr::IsSpareFlagSet() const {
    return false;
}

uint8_t OruDefaultStateMgr::GetPreviousLevel1() const {
    return 0;
}

uint8_t OruDefaultStateMgr::GetLevel1() const {
    return 0;
}

bool OruDefaultStateMgr::HasLevel1Changed() const {
    return false;
}

bool OruDefaultStateMgr::Level1ValuesDiffer(uint8_t a, uint8_t b) const {
    (void)a;
    (void)b;
    return false;
}

bool OruDefaultStateMgr::StateLevel1Is(uint32_t state, uint8_t value) const {
    (void)state;
    (void)value;
    return false;
}

uint8_t OruDefaultStateMgr::GetPreviousLevel0() const {
    return 0;
}

uint8_t OruDefaultStateMgr::GetLevel0() const {
    return 0;
}

bool OruDefaultStateMgr::HasLevel0Changed() const {
    return false;
}

bool OruDefaultStateMgr::Level0ValuesDiffer(uint8_t a, uint8_t b) const {
    (void)a;
    (void)b;
    return false;
}

bool OruDefaultStateMgr::LevelValuesEqual(uint8_t a, uint8_t b) const {
    (void)a;
    (void)b;
    return false;
}

void OruDefaultStateMgr::ClearStateStack() {}

// Stores nothing, so pushes and pops need not balance. A push followed by PopState() gives 0, and
// popping with no earlier push gives the same 0 instead of underflowing.
void OruDefaultStateMgr::PushState() {}

uint32_t OruDefaultStateMgr::PopState() {
    return 0;
}

// Any depth is accepted, however large, because there is no stack to index.
uint32_t OruDefaultStateMgr::PeekState(uint32_t depth) const {
    (void)depth;
    return 0;
}

void OruDefaultStateMgr::SendStateToGroup(uint32_t group, bool level3, bool level2, bool level1,
                                          bool level0) {
    (void)group;
    (void)level3;
    (void)level2;
    (void)level1;
    (void)level0;
}

// Returns the named sentinel rather than a literal 0, so callers should compare against
// KvGameStateMgr::kNoObject to detect that there is no object.
uint32_t OruDefaultStateMgr::GetControlledObjectId() const {
    return KvGameStateMgr::kNoObject;
}

uint32_t OruDefaultStateMgr::GetObservedObjectId() const {
    return KvGameStateMgr::kNoObject;
}

// The name is not kept, so GetReplayFileName() still returns the shared empty name afterwards. The
// journal pair below behaves the same way.
void OruDefaultStateMgr::SetReplayFileName(const KvFileName& name) {
    (void)name;
}

const KvFileName& OruDefaultStateMgr::GetReplayFileName() const {
    return EmptyFileName();
}

void OruDefaultStateMgr::SetJournalFileName(const KvFileName& name) {
    (void)name;
}

const KvFileName& OruDefaultStateMgr::GetJournalFileName() const {
    return EmptyFileName();
}

const KvFileName& OruDefaultStateMgr::GetDefaultReplayFileName() const {
    return EmptyFileName();
}

float OruDefaultStateMgr::GetLoadedSaveVersion() const {
    return 0.0f;
}

float OruDefaultStateMgr::GetSaveVersion() const {
    return 0.0f;
}

bool OruDefaultStateMgr::IsLoading() const {
    return false;
}

bool OruDefaultStateMgr::IsJournalLoad() const {
    return false;
}

bool OruDefaultStateMgr::IsSaving() const {
    return false;
}

// Writes no file and returns false for every name; IsSaving() stays false throughout and
// GetSaveCount() stays 0.
bool OruDefaultStateMgr::SaveGame(const KvFileName& name) {
    (void)name;
    return false;
}

const KvFileName& OruDefaultStateMgr::GetMapName() const {
    return EmptyFileName();
}

void OruDefaultStateMgr::ClearMapName() {}

KvGameInfo* OruDefaultStateMgr::GetGameInfo() const {
    return nullptr;
}

KvPlayerInfo* OruDefaultStateMgr::GetLocalPlayerInfo() {
    return nullptr;
}

KvSlotRecord* OruDefaultStateMgr::GetInitialPlayerInfo() const {
    return nullptr;
}

bool OruDefaultStateMgr::AlwaysTrue() const {
    return false;
}

bool OruDefaultStateMgr::IsPauseAllowed() const {
    return false;
}

// Has no effect on IsPaused(), which stays false, so a loop that waits for the pause to take hold
// would never finish. Resume() is equally inert.
void OruDefaultStateMgr::Pause() {}

void OruDefaultStateMgr::Resume() {}

uint8_t OruDefaultStateMgr::IsQuickSaveLocked() const {
    return 0;
}

void OruDefaultStateMgr::SetQuickSaveLocked(uint8_t value) {
    (void)value;
}

OruOptions* OruDefaultStateMgr::GetOruOptions() const {
    return nullptr;
}

// Allocates nothing, so there is no object for the caller to release, but the null result must be
// checked before options are read from it.
OruOptions* OruDefaultStateMgr::CreateDefaultOptions() const {
    return nullptr;
}

OruGameInfo* OruDefaultStateMgr::GetOruGameInfo() const {
    return nullptr;
}

OruPlayerInfo* OruDefaultStateMgr::GetOruPlayerInfo() const {
    return nullptr;
}

// This and the other Level1 tests below, for 1 to 26, are all false, in line with GetLevel1()
// returning 0. A caller that branches on them therefore needs a path for when none matches.
bool OruDefaultStateMgr::Level1Is1() const {
    return false;
}

bool OruDefaultStateMgr::Level1Is2() const {
    return false;
}

bool OruDefaultStateMgr::Level1Is3() const {
    return false;
}

bool OruDefaultStateMgr::Level1Is4() const {
    return false;
}

bool OruDefaultStateMgr::Level1Is5() const {
    return false;
}

bool OruDefaultStateMgr::Level1Is6() const {
    return false;
}

bool OruDefaultStateMgr::Level1Is7() const {
    return false;
}

bool OruDefaultStateMgr::Level1Is8() const {
    return false;
}

bool OruDefaultStateMgr::Level1Is9() const {
    return false;
}

bool OruDefaultStateMgr::Level1Is10() const {
    return false;
}

bool OruDefaultStateMgr::Level1Is11() const {
    return false;
}

bool OruDefaultStateMgr::Level1Is12() const {
    return false;
}

bool OruDefaultStateMgr::Level1Is13() const {
    return false;
}

bool OruDefaultStateMgr::Level1Is15() const {
    return false;
}

bool OruDefaultStateMgr::Level1Is16() const {
    return false;
}

bool OruDefaultStateMgr::Level1Is14() const {
    return false;
}

bool OruDefaultStateMgr::Level1Is17() const {
    return false;
}

bool OruDefaultStateMgr::Level1Is18() const {
    return false;
}

bool OruDefaultStateMgr::Level1Is19() const {
    return false;
}

bool OruDefaultStateMgr::Level1Is20() const {
    return false;
}

bool OruDefaultStateMgr::Level1Is21() const {
    return false;
}

bool OruDefaultStateMgr::Level1Is22() const {
    return false;
}

bool OruDefaultStateMgr::Level1Is23() const {
    return false;
}

bool OruDefaultStateMgr::Level1Is24() const {
    return false;
}

bool OruDefaultStateMgr::Level1Is25() const {
    return false;
}

bool OruDefaultStateMgr::Level1Is26() const {
    return false;
}

// The previous-level tests follow the same rule: GetPreviousLevel1() returns 0, which none of
// these numbers equals.
bool OruDefaultStateMgr::PreviousLevel1Is1() const {
    return false;
}

bool OruDefaultStateMgr::PreviousLevel1Is2() const {
    return false;
}

bool OruDefaultStateMgr::PreviousLevel1Is3() const {
    return false;
}

bool OruDefaultStateMgr::PreviousLevel1Is4() const {
    return false;
}

bool OruDefaultStateMgr::PreviousLevel1Is5() const {
    return false;
}

bool OruDefaultStateMgr::PreviousLevel1Is6() const {
    return false;
}

bool OruDefaultStateMgr::PreviousLevel1Is7() const {
    return false;
}

bool OruDefaultStateMgr::PreviousLevel1Is8() const {
    return false;
}

bool OruDefaultStateMgr::PreviousLevel1Is9() const {
    return false;
}

bool OruDefaultStateMgr::PreviousLevel1Is10() const {
    return false;
}

bool OruDefaultStateMgr::PreviousLevel1Is11() const {
    return false;
}

bool OruDefaultStateMgr::PreviousLevel1Is12() const {
    return false;
}

bool OruDefaultStateMgr::PreviousLevel1Is13() const {
    return false;
}

bool OruDefaultStateMgr::PreviousLevel1Is15() const {
    return false;
}

bool OruDefaultStateMgr::PreviousLevel1Is16() const {
    return false;
}

bool OruDefaultStateMgr::PreviousLevel1Is14() const {
    return false;
}

bool OruDefaultStateMgr::PreviousLevel1Is17() const {
    return false;
}

bool OruDefaultStateMgr::PreviousLevel1Is18() const {
    return false;
}

bool OruDefaultStateMgr::PreviousLevel1Is19() const {
    return false;
}

bool OruDefaultStateMgr::PreviousLevel1Is20() const {
    return false;
}

bool OruDefaultStateMgr::PreviousLevel1Is21() const {
    return false;
}

bool OruDefaultStateMgr::PreviousLevel1Is22() const {
    return false;
}

bool OruDefaultStateMgr::PreviousLevel1Is23() const {
    return false;
}

bool OruDefaultStateMgr::PreviousLevel1Is24() const {
    return false;
}

bool OruDefaultStateMgr::PreviousLevel1Is26() const {
    return false;
}

bool OruDefaultStateMgr::Level0Is1() const {
    return false;
}

bool OruDefaultStateMgr::Level0Is2() const {
    return false;
}

bool OruDefaultStateMgr::Level0Is3() const {
    return false;
}

void OruDefaultStateMgr::DumpState() const {}

const KvFileName& OruDefaultStateMgr::GetMissionFileName() const {
    return EmptyFileName();
}

const KvFileName& OruDefaultStateMgr::GetTOEFileName() const {
    return EmptyFileName();
}

const KvFileName& OruDefaultStateMgr::GetModsSettingFileName() const {
    return EmptyFileName();
}

const KvFileName& OruDefaultStateMgr::GetServerScriptFileName() const {
    return EmptyFileName();
}

void OruDefaultStateMgr::SetStartCountdown(bool on) {
    (void)on;
}

// The request is not recorded, and IsStartCountdownActive() remains false whichever value is
// passed here or to SetStartCountdown().
void OruDefaultStateMgr::RequestStart(bool on) {
    (void)on;
}

bool OruDefaultStateMgr::IsStartCountdownActive() const {
    return false;
}

const KvString& OruDefaultStateMgr::GetClientAddress() const {
    return EmptyString();
}

void OruDefaultStateMgr::SetSaveDescription(const KvWString& text) {
    (void)text;
}

uint32_t OruDefaultStateMgr::GetSaveCount() const {
    return 0;
}

uint32_t OruDefaultStateMgr::GetLoadCount() const {
    return 0;
}

// Nothing needs clearing, since GetLoadCount() is fixed at 0.
void OruDefaultStateMgr::ResetLoadCount() {}

bool OruDefaultStateMgr::IsMissionPlaying() const {
    return false;
}

bool OruDefaultStateMgr::IsGameMode1() const {
    return false;
}

bool OruDefaultStateMgr::IsGameMode2() const {
    return false;
}

// False here does not imply that IsGameMode1() or IsGameMode2() is true; all three are false
// together, so one cannot be inferred from the others.
bool OruDefaultStateMgr::IsMultiplayer() const {
    return false;
}

float OruDefaultStateMgr::GetGameTimeLimit() const {
    return 0.0f;
}

bool OruDefaultStateMgr::IsThreatIndicatorOptionOn() const {
    return false;
}

// Leaves GetObservedObjectId() at kNoObject, so a caller cannot expect an observed object after
// this call.
void OruDefaultStateMgr::BecomeObserver() {}
