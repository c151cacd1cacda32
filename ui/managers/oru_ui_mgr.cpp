/*
 * Brings the interface up, draws its frames and turns mouse messages into orders for the local
 * player. Initialize loads texts, then fonts, then the layout, since each step draws on the ones
 * before. Update opens a frame, runs the managers, draws screens, text and cursor, and closes it.
 * RegisterHandlers sends the listed ids to ProcessMessage, which sets the flags that gate Update
 * and the mouse steering. A mouse message that passes becomes a turn, pitch or gait message,
 * posted through UIPostLocal.
 */
#include "ui/managers/oru_ui_mgr.h"

#include <cmath>
#include <cstring>
#include <string>

#include "ai/core/oru_ai_mgr.h"
#include "ai/team/ai_fire_team.h"
#include "display/oru_display_mgr.h"
#include "effects/manager/oru_effects_mgr.h"
#include "foundation/diagnostics/log_stream.h"
#include "foundation/files/file_name.h"
#include "foundation/memory/class_ids.h"
#include "foundation/text/str_mgr.h"
#include "framework/console/console.h"
#include "framework/interfaces/network_mgr_interface.h"
#include "framework/managers/effects_mgr.h"
#include "framework/managers/game_state_view.h"
#include "framework/managers/state_flags.h"
#include "framework/messages/game_message.h"
#include "framework/messages/game_message_mgr.h"
#include "framework/messages/message_ids.h"
#include "framework/messages/message_params.h"
#include "framework/messages/recipient_groups.h"
#include "framework/objects/game_object_mgr.h"
#include "framework/options/directories.h"
#include "framework/options/options.h"
#include "render/objects/sub_mesh.h"
#include "render/renderer/renderer.h"
#include "simulation/oru_sim_controller.h"
#include "sound/device/media_player.h"
#include "sound/device/sound_mgr_pc.h"
#include "sound/sound_mgr.h"
#include "state/ded_server_script.h"
#include "state/default_state_mgr.h"
#include "state/rules/rules_mgr.h"
#include "state/state_mgr.h"
#include "ui/controls/text_box.h"
#include "ui/framework/color_palette.h"
#include "ui/framework/component.h"
#include "ui/framework/font_mgr.h"
#include "ui/framework/text_component.h"
#include "ui/managers/oru_ui_data_mgr.h"
#include "ui/screens/client_join_screen.h"
#include "ui/screens/connect_screen.h"

OruUIMgr* gOruUIMgr = nullptr;

namespace {

// What ProcessMessage hears, in the order it registers them.
constexpr uint16_t kProcessedIds[] = {kMsgID_MouseTurn,     kMsgID_MousePitch,       kMsgID_MouseMove,
                                      kMsgID_MouseSidestep, kMsgID_RenderingEnabled, kMsgID_CursorCentred,
                                      kMsgID_ConsoleText,   kMsgID_RedrawScreens};
// The field of view the mouse's speed is set for: a quarter turn.
constexpr float kUIDefaultFieldOfView = 1.5707964f;
// How much of a zoom's narrowing slows the turn.
constexpr float kUIZoomSlowing = 0.6f;

// Takes over the caller's reference: it is dropped at the end whether or not there was a manager
// to post to, so the caller must not touch the message afterwards.
void UIPostLocal(KvGameMessage* message) {
    message->SetRecipient(KvLocalPlayerSlot());
    if (gKvGameMessageMgr) {
        gKvGameMessageMgr->Post(message, 0);
    }
    message->RemoveRef();
}

const OruOptions* UIOptions() {
    // The options may be null; the callers here then use their own default numbers.
    return gIOruStateMgr->GetOruOptions();
}

// The mouse arrow: its picture on one quad, placed at the pointer rather than laid out.
class OruCursorArrow : public KvComponent {
public:
    OruCursorArrow() {
        SetName(KvWString("CURSOR"));
        SetStateWord(kDefaultState);
        SetSize(OruUIMgr::kCursorSide, OruUIMgr::kCursorSide);
        SetTextureName(KvWString(OruUIMgr::kCursorTexture));
        // The picture and the quad have the same side, so one texel covers one pixel.
        SetTextureSize(static_cast<float>(OruUIMgr::kCursorSide), static_cast<float>(OruUIMgr::kCursorSide));
        SetHasMesh(true);
    }
    // Has to come before each Draw, because UpdateGraphics builds the quad from the span kept
    // here; until the first call the span is empty.
    void PlaceAt(const OruUIMgr::CursorSpan& span) { mSpan = span; }
    void UpdateGraphics() override {
        if (GetMesh()) {
            SetQuad({mSpan.mLeft, mSpan.mTop, mSpan.mRight, mSpan.mBottom}, {0.0f, 0.0f, 1.0f, 1.0f}, 0, 0,
                    KvColor(1.0f, 1.0f, 1.0f, 1.0f));
            // The quad is rebuilt at a new place as the pointer moves, so the mesh is marked to
            // have its changed geometry taken up.
            GetMesh()->mGeometryDirty = 1;
        }
    }

private:
    OruUIMgr::CursorSpan mSpan{0.0f, 0.0f, 0.0f, 0.0f};
};

} // namespace

OruUIMgr::OruUIMgr() : mOruRootContainer(std::make_unique<OruRootContainer>()) {}

OruUIMgr::~OruUIMgr() {
    // The screens' texts point at its fonts.
    mOruRootContainer.reset();
    FontMgr::Destroy();
}

FontMgr* OruUIMgr::GetFontMgr() const {
    return &FontMgr::Instance();
}

// An error code from the string manager, the base class or the root container ends the start and
// is returned. A missing data file is only logged, and the start goes on without it.
int32_t OruUIMgr::Initialize(const char* title, bool flag) {
    // The texts come first: the screens take theirs as the layout is read.
    if (KvStrMgr* strings = GetStrMgr()) {
        if (const int32_t code = strings->Initialize()) {
            KvLog("KvStrMgr::Initialize() : Could not initialize mStrMgr");
            return code;
        }
        KvFileName tables;
        tables.FindNamed(KvString(kStringsFile));
        if (tables.IsFound()) {
            strings->LoadBinary(tables.Chars());
        } else {
            KvLog("ERROR: could not load ", kStringsFile);
        }
        // Runs even when the binary tables were not found, as the keyed texts come from files of
        // their own.
        ReloadKeyStrings();
    }
    if (const int32_t code = KvUIMgr::Initialize(title, flag)) {
        SetInitialized(false);
        return code;
    }
    if (int32_t rootCode = mOruRootContainer->Initialize()) {
        KvLog("OruUIMgr::Initialize() : Could not initialize mOruRootContainer");
        return rootCode;
    }
    // The fonts come before the screens, whose texts take their fonts as they are read.
    FontMgr& fonts = FontMgr::Instance();
    KvFileName fontResource;
    fontResource.FindNamed(KvString(kFontResource));
    if (fontResource.IsFound()) {
        fonts.LoadGlyphSet(fontResource.Chars());
    } else {
        KvLog("ERROR: could not load ", kFontResource);
    }
    // A program titled "Vask" takes the file's palette and trackers without its screens.
    const bool skipTree = title && std::strcmp(title, "Vask") == 0;
    KvFileName layout;
    layout.FindNamed(KvString(kLayoutFile));
    if (layout.IsFound()) {
        mOruRootContainer->LoadFromFile(layout.Chars(), skipTree);
    } else {
        KvLog("ERROR: could not load ", kLayoutFile);
    }
    // The message lines take the interface's colours where its palette has them.
    const UIColorPalette& palette = UIColorPalette::Instance();
    // Each pair is a palette entry and the message colour it fills: entry 5 goes to slot 3. Slot 2
    // is not touched here, and a slot whose entry does not resolve keeps the colour it had.
    const struct {
        uint32_t mEntry;
        int32_t mSlot;
    } kLineColors[] = {{0, 0}, {1, 1}, {5, 3}};
    for (const auto& line : kLineColors) {
        if (palette.Resolves(line.mEntry)) {
            palette.GetColor(mMessageColors[line.mSlot], line.mEntry);
        }
    }
    return 0;
}

std::unique_ptr<KvMediaPlayer> OruUIMgr::CreateMediaPlayer() {
    return std::make_unique<KvMediaPlayer>(&KvSoundMgrPC::Instance());
}

std::unique_ptr<DedServerScript> OruUIMgr::CreateDedServerScript() {
    return std::make_unique<DedServerScript>();
}

bool OruUIMgr::IsDedServerScriptValid(const DedServerScript* script) {
    return script && script->IsValid();
}

bool OruUIMgr::LoadDedServerScript(DedServerScript* script, int32_t fileId) {
    return script && script->Load(fileId);
}

bool OruUIMgr::SaveDedServerScript(DedServerScript* script, int32_t fileId) {
    return script && script->Save(fileId);
}

namespace {

// The plain pointer is taken before the move, which leaves `entry` empty. It is returned only when
// the list accepted the entry, which the list then owns; a null list or a refused insert gives
// null.
template <typename T> T* UIInsertEntry(DedServerBlockEntry* list, int32_t position) {
    auto entry = std::make_unique<T>();
    T* made = entry.get();
    return list && list->InsertEntry(position, std::move(entry)) ? made : nullptr;
}

} // namespace

DedServerBlockEntry* OruUIMgr::InsertListEntry(DedServerBlockEntry* list, int32_t position) {
    return UIInsertEntry<DedServerBlockEntry>(list, position);
}

DedServerOptionsEntry* OruUIMgr::InsertOptionsEntry(DedServerBlockEntry* list, int32_t position) {
    return UIInsertEntry<DedServerOptionsEntry>(list, position);
}

DedServerMapEntry* OruUIMgr::InsertFilesEntry(DedServerBlockEntry* list, int32_t position) {
    return UIInsertEntry<DedServerMapEntry>(list, position);
}

void OruUIMgr::RemoveEntry(DedServerBlockEntry* list, int32_t position) {
    if (list) {
        list->RemoveEntry(position);
    }
}

// Every "strings.txt" of the shell folder, of each data source in turn, replaces the keyed texts.
void OruUIMgr::ReloadKeyStrings() {
    KvStrMgr* strings = GetStrMgr();
    const KvDirectories* folders = gIOruStateMgr->GetDirectories();
    const auto* directories = dynamic_cast<const OruDirectories*>(folders);
    if (!strings) {
        return;
    }
    // Clearing first keeps a key that has since gone from the files from living on after a reload.
    // It also happens when there are no directories to read, and then no keyed text is left.
    strings->ClearKeys();
    if (!directories) {
        return;
    }
    // The same name can be found more than once, so the search goes on until FindNext fails and
    // loads each hit in the order found.
    KvFileName file(directories->mShell + "\\" + kKeyStringsFile);
    for (bool found = file.FindFirst(); found; found = file.FindNext()) {
        strings->LoadText(file.Chars());
    }
    file.FindClose();
}

namespace {

// Gives each text component and text box its own id again, so that it takes its string anew from
// the reloaded tables, and walks down through the containers to reach those nested in others.
void UIRetakeTexts(KvComponent& component) {
    if (auto* text = dynamic_cast<UITextComponent*>(&component)) {
        text->SetTextId(text->GetTextId());
    } else if (auto* box = dynamic_cast<UITextBox*>(&component)) {
        box->SetTextId(box->GetTextId());
    }
    if (KvContainer* container = component.AsContainer()) {
        for (int32_t i = 0; i < container->GetChildCount(); ++i) {
            UIRetakeTexts(*container->GetChild(i));
        }
    }
}

} // namespace

// The tables and the keyed texts are both replaced before the screens retake theirs; in another
// order the screens would pick up old strings. When the table file is not found, the binary texts
// already loaded stay.
void OruUIMgr::ReloadStringTables() {
    if (KvStrMgr* strings = GetStrMgr()) {
        KvFileName tables;
        tables.FindNamed(KvString(kStringsFile));
        if (tables.IsFound()) {
            strings->ReloadBinary(tables.Chars());
        }
    }
    ReloadKeyStrings();
    if (mOruRootContainer) {
        UIRetakeTexts(*mOruRootContainer);
    }
}

void OruUIMgr::Update() {
    // With rendering off the whole frame is skipped, so the managers driven below get no Update
    // from here either.
    if (!mRenderingEnabled) {
        return;
    }
    KvRenderer* renderer = gKvRenderer;
    if (gOruDisplayMgr) {
        gOruDisplayMgr->BeginFrame();
    }
    if (renderer) {
        renderer->BeginScene();
    }
    // The pointers are read anew on each frame and null ones are passed over, so the frame also
    // runs where some of these managers do not exist.
    KvManager* driven[] = {gOruDisplayMgr, gOruEffectsMgr, gOruSoundMgr, gOruUIDataMgr};
    for (KvManager* manager : driven) {
        if (manager) {
            manager->Update();
        }
    }
    // The shell's screens are menus over an empty scene: in a mission the picture is the
    // soldier's view of the world, and only what is opened over it (its menus, its notices)
    // draws there, with the cursor of a menu.
    const bool screensShown = !KvIsInMission() || !mOruRootContainer->GetOpenScreens().empty();
    if (screensShown) {
        mOruRootContainer->UpdateFrame();
    }
    // The text queued by the screens goes out before the cursor is drawn, so the arrow lies over
    // it.
    gIKvFontMgr->FlushText();
    const OruOptions* options = gIOruStateMgr->GetOruOptions();
    // Without options the mouse counts as in use. In a mission with no screen open there is no
    // cursor, even if it is set visible.
    if (screensShown && IsCursorVisible() && (!options || options->mUseMouseInput)) {
        DrawCursor();
    }
    if (renderer) {
        renderer->CheckFrame();
    }
    if (gOruDisplayMgr) {
        gOruDisplayMgr->EndFrame();
    }
}

// Until this has run mCursor is null and DrawCursor does nothing.
void OruUIMgr::CreateCursor() {
    mCursor = std::make_unique<OruCursorArrow>();
    mCursor->CreateGraphics();
}

// The arrow's top-left texel lies on the pointer's pixel. OpenGL samples each pixel at its centre,
// so the square starts on the pixel's corner: half a pixel further up and left would sample each
// texel's edge and show the picture a texel off, its point lost.
OruUIMgr::CursorSpan OruUIMgr::ComputeCursorSpan(int32_t x, int32_t y, int32_t width, int32_t height) {
    // A window without an area gives an empty span instead of a division by zero.
    if (width <= 0 || height <= 0) {
        return {0.0f, 0.0f, 0.0f, 0.0f};
    }
    const auto w = static_cast<float>(width);
    const auto h = static_cast<float>(height);
    // The span is in fractions of the window: at 800 by 600 a pointer at 400, 150 gives left 0.5
    // and top 0.25. The right and bottom edges lie kCursorSide pixels further on.
    const float left = static_cast<float>(x) / w;
    const float top = static_cast<float>(y) / h;
    return {left, top, left + static_cast<float>(kCursorSide) / w, top + static_cast<float>(kCursorSide) / h};
}

void OruUIMgr::DrawCursor() {
    if (KvHasCommandLineFlag(kStateFlag_AutoServe) || !mCursor || !gKvRenderer) {
        return;
    }
    // The cast is unchecked and relies on mCursor holding the OruCursorArrow that CreateCursor
    // made.
    auto& arrow = static_cast<OruCursorArrow&>(*mCursor);
    arrow.PlaceAt(ComputeCursorSpan(mCursorX, mCursorY, static_cast<int32_t>(gKvRenderer->GetWidth()),
                                    static_cast<int32_t>(gKvRenderer->GetHeight())));
    arrow.Draw();
}

void OruUIMgr::HandleWindowEvent(const PlatEvent& event) {
    ++mWindowEventCount;
    mOruRootContainer->HandleWindowMessage(event);
}

// Text in a colour the palette lacks would be invisible: it shows white, as the UI's own does.
uint32_t OruUIMgr::GetPaletteColor(uint32_t reference) const {
    const UIColorPalette& palette = UIColorPalette::Instance();
    if (!palette.Resolves(reference)) {
        return 0xFFFFFFFFu;
    }
    KvColor color;
    return KvPackColor(palette.GetColor(color, reference));
}

UIConnectScreen* OruUIMgr::GetConnectScreen() const {
    // Null when the root has no child of that name, and also when the child is of another class.
    return dynamic_cast<UIConnectScreen*>(mOruRootContainer->FindChildA("CONNECTING"));
}

MPPCClientJoin* OruUIMgr::GetClientJoinScreen() const {
    return dynamic_cast<MPPCClientJoin*>(mOruRootContainer->FindChildA("CLIENT_JOIN"));
}

bool OruUIMgr::IsRootChildVisible(const char* name) const {
    // A missing root or a null name answers false, as does an unknown child. Only the child's own
    // visible bit is read.
    const KvComponent* child = mOruRootContainer && name ? mOruRootContainer->FindChildA(name) : nullptr;
    return child && (child->GetState() & KvComponent::kVisible) != 0;
}

// The effects manager hears the game's resets and its end through this manager.
int32_t OruUIMgr::AddChildren() {
    if (gOruEffectsMgr) {
        AddChild(gOruEffectsMgr);
    }
    return 0;
}

int32_t OruUIMgr::RegisterHandlers() {
    for (const uint16_t id : kProcessedIds) {
        // The first failure ends the loop with its code; the ids registered before it stay
        // registered.
        if (const int32_t code = RegisterHandler<OruUIMgr>(id, this, &OruUIMgr::ProcessMessage, 0)) {
            return code;
        }
    }
    return 0;
}

bool OruUIMgr::ComputeMouseTurn(int32_t delta, int32_t objectId, float* angle) {
    // With no object manager, no such object or one that is not a controller, the answer is false
    // and `angle` is left untouched.
    KvGameObject* object = gKvGameObjectMgr ? gKvGameObjectMgr->GetObject(objectId) : nullptr;
    auto* controller = dynamic_cast<OruSimController*>(object);
    if (!controller) {
        return false;
    }
    // A view of no width (or a damaged one), and anything but a soldier, turn at the default speed.
    const ISimHuman* soldier = controller->GetHuman();
    float view = soldier ? soldier->GetCurrentFieldOfView() : 0.0f;
    // The range test is negated so that a NaN, for which both comparisons are false, also gets the
    // default. The upper limit lies just below pi, where the tangent of half the view would grow
    // without bound.
    if (!(view > 0.0f && view < 3.1f)) {
        view = kUIDefaultFieldOfView;
    }
    // At the default view zoom is 1 and the divisor (1 - 1) * 0.6 + 1 = 1, so only the mouse speed
    // counts. A view of 0.9273 has a half-angle tangent of 0.5: zoom is 2, the divisor 0.6 + 2 =
    // 2.6, and the same movement turns the soldier that much less. The arctangent keeps even a
    // huge delta within a quarter turn.
    const float zoom = std::tan(kUIDefaultFieldOfView * 0.5f) / std::tan(view * 0.5f);
    const OruOptions* options = UIOptions();
    const float perPixel = options ? options->mMouseRadiansPerPixel : 0.008727f;
    *angle = std::atan(perPixel * static_cast<float>(delta) / ((zoom - 1.0f) * kUIZoomSlowing + zoom));
    return true;
}

// The answer is a gait code whose numbers do not rise with speed: from slowest to fastest 0, 3, 1,
// 2. With the default thresholds a delta of 10 gives 0, -25 gives 3, 31 gives 1 and 101 gives 2.
int32_t OruUIMgr::ClassifyMouseMove(int32_t delta) {
    const OruOptions* options = UIOptions();
    // Widened to 64 bits first, as the absolute value of INT32_MIN does not fit in 32.
    const int64_t a = std::llabs(static_cast<int64_t>(delta));
    const int32_t shuffle = options ? options->mMoveShuffleThreshold : 10;
    const int32_t normal = options ? options->mMoveNormalThreshold : 30;
    const int32_t fast = options ? options->mMoveFastThreshold : 100;
    // Tested from the largest threshold down, which relies on the options keeping shuffle, normal
    // and fast in rising order. A value equal to a threshold stays in the slower class.
    if (a > fast) {
        return 2;
    }
    if (a > normal) {
        return 1;
    }
    return a > shuffle ? 3 : 0;
}

void OruUIMgr::ProcessMessage(KvGameMessage* message) {
    if (!message) {
        return;
    }
    const uint16_t id = message->GetId();
    bool on = false;
    switch (id) {
    case kMsgID_RenderingEnabled:
        // A message whose parameter cannot be read leaves the flag as it was.
        if (KvUIBoolParam(message, 0, &on)) {
            mRenderingEnabled = on ? 1 : 0;
        }
        return;
    case kMsgID_CursorCentred:
        if (KvUIBoolParam(message, 0, &on)) {
            mMouseSteering = on ? 1 : 0;
        }
        return;
    case kMsgID_RedrawScreens:
        // Draws a full frame at once, inside the handling of the message; with rendering off it
        // does nothing.
        Update();
        return;
    case kMsgID_ConsoleText: {
        const char16_t* units = nullptr;
        // Console text is dropped in multiplayer, and so is a null or empty string.
        if (!KvUIStrParam(message, 0, &units) || !units || !*units || (gIOruStateMgr->IsMultiplayer())) {
            return;
        }
        const KvString line = KvWString(KvWString::KvWStringUnits(units)).ToKvString();
        if (KvConsole* console = KvConsole::Get(); console && line.Chars()) {
            console->ExecuteText(false, line.Chars());
        }
        return;
    }
    default:
        break;
    }
    int32_t objectId = 0;
    int32_t delta = 0;
    // The four mouse ids come here with the object's id in parameter 0 and the movement in
    // parameter 1. While steering is off none of them has an effect.
    if (!mMouseSteering || !KvUILongParam(message, 0, &objectId) || !KvUILongParam(message, 1, &delta)) {
        return;
    }
    if (id == kMsgID_MouseTurn || id == kMsgID_MousePitch) {
        const OruOptions* options = UIOptions();
        if (id == kMsgID_MousePitch && options && options->mMouseLookReverseY) {
            // Negating INT32_MIN would overflow, so it becomes the largest positive value instead.
            delta = delta == INT32_MIN ? INT32_MAX : -delta;
        }
        float angle = 0.0f;
        // The angle is worked out before the message is created, so this early return leaves no
        // reference behind to drop.
        if (!ComputeMouseTurn(delta, objectId, &angle)) {
            return;
        }
        KvGameMessage* turn = KvGameMessage::Create(id == kMsgID_MouseTurn ? kMsgID_TurnBy : kMsgID_PitchBy);
        turn->AddLong(objectId);
        // A turn has its sign reversed and a pitch does not: at the default view and speed a delta
        // of 10 gives a turn of about -0.087 radians, but a pitch of about +0.087.
        turn->AddFloat(id == kMsgID_MouseTurn ? -angle : angle);
        UIPostLocal(turn);
        return;
    }
    if (id == kMsgID_MouseMove || id == kMsgID_MouseSidestep) {
        KvGameMessage* move =
            KvGameMessage::Create(id == kMsgID_MouseMove ? kMsgID_MoveWithGait : kMsgID_SidestepWithGait);
        move->AddLong(objectId);
        const bool ahead = delta >= 0;
        // The direction code is 1 or 0 for a move and 3 or 2 for a sidestep, the higher one for a
        // delta of zero or more. A sidestep of -40 sends 2, followed by gait 1 at the default
        // thresholds.
        move->AddInt(id == kMsgID_MouseMove ? (ahead ? 1 : 0) : (ahead ? 3 : 2));
        move->AddInt(ClassifyMouseMove(delta));
        UIPostLocal(move);
    }
}
