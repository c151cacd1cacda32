/*
 * Routes input to the topmost visible screen, opens and closes screens by name, and loads the
 * interface tree from a file. Messages from the manager enter at ProcessMessage, while key and
 * character events from the window enter at HandleWindowMessage. A press is remembered in
 * mPressed, which hovering, auto-repeat and the release all consult. Opening or closing a screen
 * also runs the next queued message, so a chain of requests advances step by step. Loading reads
 * palette, focus trackers and root byte before the tree, whose items take trackers as they are
 * read.
 */
#include "ui/framework/root_container.h"

#include "foundation/diagnostics/log_stream.h"
#include "foundation/files/mapped_file.h"
#include "foundation/memory/typed_values.h"
#include "foundation/streams/binary_reader.h"
#include "framework/messages/game_message.h"
#include "framework/messages/game_message_handler.h"
#include "framework/messages/game_message_mgr.h"
#include "framework/messages/message_ids.h"
#include "framework/objects/clock.h"
#include "platform/window/window.h"
#include "ui/framework/color_palette.h"
#include "ui/framework/focus_tracker.h"

KvRootContainer* gKvRootContainer = nullptr;

namespace {

// The ids the root hears from the message manager, in the order it registers them.
constexpr uint16_t kRootMessageIds[] = {
    kMsgID_ButtonDown,      kMsgID_RightButtonDown, kMsgID_MiddleButtonDown, kMsgID_ButtonUp,
    kMsgID_RightButtonUp,   kMsgID_MiddleButtonUp,  kMsgID_CursorMoved,      kMsgID_DoubleClickUp,
    kMsgID_KeyCaptured,     kMsgID_KeyUp,           kMsgID_UIReserved,       kMsgID_Highlight,
    kMsgID_Click,           kMsgID_Activated,       kMsgID_OpenScreen,       kMsgID_CloseScreen,
    kMsgID_CloseAllScreens, kMsgID_ComponentState,  kMsgID_Accept,           kMsgID_Back,
};

// A click (179) straight to the component: the name of the container it happened in, whether it
// was the second of a double click and whether the player made it.
void UIDeliverClick(KvComponent* component, const KvWString& where, bool doubleClick, bool byPlayer) {
    // The message is delivered at once, and the reference that came with its creation is given
    // back afterwards.
    KvGameMessage* click = KvGameMessage::Create(kMsgID_Click);
    click->AddParam(KvUIStr::CreateWith(where));
    click->AddBool(doubleClick);
    click->AddBool(byPlayer);
    component->ProcessMessage(click);
    click->RemoveRef();
}

// When this returns false x may already have been written, so the callers use the pair only on
// true.
bool UICursorParams(const KvGameMessage* message, int32_t* x, int32_t* y) {
    return KvUILongParam(message, 0, x) && KvUILongParam(message, 1, y);
}

void UIShow(KvComponent* screen) {
    if (KvContainer* container = screen->AsContainer()) {
        container->Show();
    } else {
        screen->SetVisible(true);
    }
}

void UIHide(KvComponent* screen) {
    if (KvContainer* container = screen->AsContainer()) {
        container->Hide();
    } else {
        screen->SetVisible(false);
    }
}

} // namespace

KvRootContainer::KvRootContainer() = default;

KvRootContainer::~KvRootContainer() {
    // Comes first, so that the message manager can no longer call into a root that is being taken
    // apart.
    UnregisterHandlers();
    // The queued messages may hold components of the tree, which goes last.
    while (!mQueue.empty()) {
        Unqueue()->RemoveRef();
    }
    // These are plain pointers into the tree and own nothing; they are dropped before the base
    // class lets the children go.
    mOpenScreens.clear();
    mPressed = nullptr;
    mFocusTrackers.clear();
    UIColorPalette::Destroy();
    // Another root may have been installed meanwhile, and its pointer is left alone.
    if (gKvRootContainer == this) {
        gKvRootContainer = nullptr;
    }
}

int32_t KvRootContainer::Initialize() {
    KvContainer::Initialize();
    mInitialized = 1;
    return 0;
}

void KvRootContainer::RegisterHandlers() {
    if (!gKvGameMessageMgr) {
        return;
    }
    for (uint16_t id : kRootMessageIds) {
        gKvGameMessageMgr->RegisterProcessor(
            id, new KvGameMessageHandler<KvRootContainer>(this, &KvRootContainer::ProcessMessage), 0, 1);
    }
    // Set only when a manager was there, so UnregisterHandlers does nothing for a root that never
    // registered.
    mRegistered = 1;
}

void KvRootContainer::UnregisterHandlers() {
    if (!mRegistered || !gKvGameMessageMgr) {
        return;
    }
    for (uint16_t id : kRootMessageIds) {
        gKvGameMessageMgr->UnregisterProcessor(id, this);
    }
    mRegistered = 0;
}

void KvRootContainer::Update() {
    if (!mInitialized || !mEnabled) {
        return;
    }
    // Without a clock no time passes, so a held button never starts repeating.
    StepRepeat(gKvClock ? gKvClock->GetRealFrameMs() : 0);
    KvContainer::Update();
}

// Auto-repeat has two phases: the delay after a press, then steady intervals. The call that
// completes the delay sends no click, so the first repeated click comes an interval later.
void KvRootContainer::StepRepeat(uint32_t elapsedMs) {
    if (mRepeatPending) {
        mPendingMs += elapsedMs;
        if (mPendingMs >= mRepeatDelayMs) {
            mRepeating = 1;
            mRepeatPending = 0;
            mPendingMs = 0;
            mRepeatMs = 0;
            mRepeatIntervalMs = kRepeatIntervalMs;
        }
        return;
    }
    if (!mRepeating) {
        return;
    }
    mRepeatMs += elapsedMs;
    if (mRepeatMs < mRepeatIntervalMs) {
        return;
    }
    // The excess is dropped and one call sends at most one click. If the interval were 100 ms,
    // frames of 40 ms would click at every third frame, each 120 ms apart.
    mRepeatMs = 0;
    // The check is repeated for each click because the component may be disabled or hidden while
    // held; that ends the repeating until a new press. Whether the pointer is still over it is not
    // asked here.
    if (mPressed && mPressed->HasState(kEnabled | kVisible)) {
        const KvContainer* parent = mPressed->GetParent();
        // A repeated click names the component's direct parent and is marked as not made by the
        // player, unlike a release, which names the top screen.
        UIDeliverClick(mPressed, parent ? parent->GetName() : KvWString(), false, false);
    } else {
        mRepeating = 0;
    }
}

void KvRootContainer::ProcessMessage(KvGameMessage* message) {
    if (!message) {
        return;
    }
    int32_t x = 0;
    int32_t y = 0;
    switch (message->GetId()) {
    case kMsgID_ButtonDown:
        // A message without both coordinates is dropped, here and in the other cursor cases.
        if (UICursorParams(message, &x, &y)) {
            HandlePress(x, y);
        }
        break;
    case kMsgID_ButtonUp:
    case kMsgID_DoubleClickUp:
        if (UICursorParams(message, &x, &y)) {
            HandleRelease(message, x, y);
        }
        break;
    case kMsgID_CursorMoved:
        if (UICursorParams(message, &x, &y)) {
            HandleHover(x, y);
        }
        break;
    case kMsgID_OpenScreen:
        OpenScreenNamed(message);
        break;
    case kMsgID_CloseScreen:
        CloseScreenNamed(message);
        break;
    case kMsgID_CloseAllScreens:
        CloseAllScreens();
        break;
    case kMsgID_ComponentState: {
        int32_t code = 0;
        // This one code moves the queue on; every other state message gets the container's usual
        // handling.
        if (KvUIIntParam(message, 0, &code) && code == kContinueQueue) {
            RunNextQueued();
        } else {
            KvContainer::ProcessMessage(message);
        }
        break;
    }
    case kMsgID_KeyUp:
    case kMsgID_Back:
    case kMsgID_KeyCaptured:
        // Keys and cancel go to the topmost visible screen alone, and are lost when there is none.
        if (KvComponent* top = TopVisibleChild()) {
            top->ProcessMessage(message);
        }
        break;
    case kMsgID_Accept:
        Activate();
        break;
    default:
        // The other buttons, a highlight, a click or an activation reach the components
        // themselves; nothing of them is the root's.
        break;
    }
}

void KvRootContainer::HandlePress(int32_t x, int32_t y) {
    KvComponent* top = TopVisibleChild();
    if (!top) {
        return;
    }
    KvComponent* hit = top->HitTest(x, y);
    // A hit on the screen's own background or on a disabled component is no press, and leaves
    // mPressed as it was.
    if (!hit || hit == top || !hit->HasState(kEnabled)) {
        return;
    }
    hit->SetState(kPressed, true);
    // A second press without a release in between (the release went to another window) keeps
    // the look of the component pressed again.
    if (mPressed && mPressed != hit) {
        mPressed->SetState(kPressed, false);
    }
    mPressed = hit;
    if (hit->HasState(kAutoRepeat)) {
        // Only arms the delay; StepRepeat does the counting from the next update on.
        mRepeatPending = 1;
        mPendingMs = 0;
        mRepeatDelayMs = kRepeatDelayMs;
    }
}

void KvRootContainer::HandleRelease(KvGameMessage* message, int32_t x, int32_t y) {
    // Repeating stops on any release, even when no screen is visible to receive it.
    mRepeatPending = 0;
    mRepeating = 0;
    if (mPressed) {
        mPressed->SetState(kPressed, false);
        // Forgotten before the click goes out, so whatever the click sets off finds no component
        // held.
        mPressed = nullptr;
    }
    KvComponent* top = TopVisibleChild();
    if (!top) {
        return;
    }
    KvComponent* hit = top->HitTest(x, y);
    // The click goes to what lies under the pointer now, which need not be the component that was
    // pressed. A release over anything else is handed to the screen as it came.
    if (hit && hit != top && hit->HasState(kEnabled)) {
        hit->SetState(kPressed, false);
        UIDeliverClick(hit, top->GetName(), message->GetId() == kMsgID_DoubleClickUp, true);
    } else {
        top->ProcessMessage(message);
    }
}

void KvRootContainer::HandleHover(int32_t x, int32_t y) {
    KvComponent* top = TopVisibleChild();
    if (!top) {
        return;
    }
    KvComponent* hit = top->HitTest(x, y);
    top->SetFocus(hit);
    if (hit && mPressed) {
        // The held component looks pressed while the pointer is over it and looks released over
        // another one. It stays in mPressed either way, so coming back restores the look. Over
        // nothing at all the look is unchanged.
        mPressed->SetState(kPressed, hit == mPressed && mPressed->HasState(kEnabled));
    }
}

// Takes the sender's name, the target's name and whether to record an opener. Every way out runs
// the next queued message, so a failed or repeated request does not stall the chain behind it.
void KvRootContainer::OpenScreenNamed(KvGameMessage* message) {
    const char16_t* senderName = nullptr;
    const char16_t* targetName = nullptr;
    bool remember = false;
    // A request that names no screen opens none; a chain queued behind it still runs.
    if (!KvUIStrParam(message, 0, &senderName) || !KvUIStrParam(message, 1, &targetName) ||
        !KvUIBoolParam(message, 2, &remember)) {
        RunNextQueued();
        return;
    }
    KvComponent* target = FindChild(targetName);
    if (!target) {
        KvLog("KvRootContainer() kMsgID_OpenScreen: cannot find KvComponent [",
              KvWString::KvWStringUnits(targetName), "]");
        RunNextQueued();
        return;
    }
    // A screen already open is neither raised nor given a new opener.
    if (IsScreenOpen(targetName)) {
        RunNextQueued();
        return;
    }
    KvComponent* sender = FindChild(senderName);
    if (remember) {
        // If the sender is not found the root itself becomes the opener. Without the remember flag
        // the target keeps the opener it had.
        target->SetOpener(sender ? sender : this);
    }
    // Listed before it is shown, so a request for the same screen made during Show finds it open
    // already.
    mOpenScreens.push_back(target);
    BringToFront(target);
    UIShow(target);
    RunNextQueued();
}

void KvRootContainer::CloseScreenNamed(KvGameMessage* message) {
    const char16_t* name = nullptr;
    if (KvUIStrParam(message, 0, &name)) {
        if (KvComponent* screen = FindChild(name)) {
            UIHide(screen);
            // Erasing a screen that was never listed does nothing, so closing one that is not open
            // does no harm to the list.
            std::erase(mOpenScreens, screen);
        }
    }
    RunNextQueued();
}

void KvRootContainer::Activate() {
    KvComponent* top = TopVisibleChild();
    KvComponent* focus = top ? top->GetFocus() : nullptr;
    // Accept acts as a player's click on the focused component, and does nothing without a focus
    // or with a disabled one.
    if (focus && focus->HasState(kEnabled)) {
        UIDeliverClick(focus, top->GetName(), false, true);
    }
}

// Returns 1 in every case, whether or not the event was used.
int32_t KvRootContainer::HandleWindowMessage(const PlatEvent& event) {
    uint16_t id = 0;
    uint32_t code = 0;
    switch (event.mKind) {
    case PlatEventKind::KeyDown:
        id = kMsgID_KeyDown;
        code = event.mKey;
        break;
    case PlatEventKind::KeyUp:
        id = kMsgID_KeyUp;
        code = event.mKey;
        break;
    case PlatEventKind::Char:
        id = kMsgID_Char;
        code = event.mCharacter;
        break;
    default:
        return 1;
    }
    KvComponent* top = TopVisibleChild();
    // A key the game has no code for is no key.
    if (!top || (id != kMsgID_Char && code == 0)) {
        return 1;
    }
    KvGameMessage* message = KvGameMessage::Create(id);
    message->AddLong(static_cast<int32_t>(code));
    // What the window says of a key or a character always comes with it.
    message->AddBool(true);
    top->ProcessMessage(message);
    message->RemoveRef();
    return 1;
}

// The queue takes over the caller's reference without adding one; it is given back after
// processing or in the destructor.
void KvRootContainer::QueueMessage(KvGameMessage* message) {
    if (message) {
        mQueue.push_back(message);
    }
}

// The queue must not be empty; both callers test that first.
KvGameMessage* KvRootContainer::Unqueue() {
    KvGameMessage* message = mQueue.front();
    mQueue.pop_front();
    return message;
}

void KvRootContainer::RunNextQueued() {
    if (mQueue.empty()) {
        return;
    }
    // Taken off the queue before it is processed, because processing may come back here. With two
    // opens queued, the first one's handler runs the second, and each message is still handled
    // once.
    KvGameMessage* message = Unqueue();
    ProcessMessage(message);
    message->RemoveRef();
}

bool KvRootContainer::IsScreenOpen(const char16_t* name) const {
    for (const KvComponent* screen : mOpenScreens) {
        if (screen->GetName().EqualsUnits(name)) {
            return true;
        }
    }
    return false;
}

void KvRootContainer::CloseAllScreens() {
    // A screen that hides may change what is open; hide what was open when asked.
    const std::vector<KvComponent*> open = std::move(mOpenScreens);
    mOpenScreens.clear();
    for (KvComponent* screen : open) {
        UIHide(screen);
    }
}

// A null name or a file that will not open skips the reading, but layout and graphics are still
// brought up to date.
void KvRootContainer::LoadFromFile(const char* fileName, bool skipTree) {
    KvMappedFile file;
    if (const uint8_t* view = fileName ? file.Open(fileName, false) : nullptr) {
        KvBinaryReader in(view, file.GetSize(), fileName);
        ReadFile(in, skipTree, UIColorPalette::Instance());
    }
    UpdateLayout();
    CreateGraphics();
}

namespace {

KvRootContainer* gUIReadingRoot = nullptr;

// Names the root being read for as long as it lives.
class UIReadingRootScope {
public:
    // The previous root is put back at the end, so one read nested in another leaves the outer
    // root in place.
    explicit UIReadingRootScope(KvRootContainer* root) : mPrevious(gUIReadingRoot) { gUIReadingRoot = root; }
    ~UIReadingRootScope() { gUIReadingRoot = mPrevious; }
    UIReadingRootScope(const UIReadingRootScope&) = delete;
    UIReadingRootScope& operator=(const UIReadingRootScope&) = delete;

private:
    KvRootContainer* mPrevious;
};

} // namespace

KvRootContainer* KvRootContainer::GetReadingRoot() {
    // Outside a read this falls back to the installed root, which may be null.
    return gUIReadingRoot ? gUIReadingRoot : gKvRootContainer;
}

// Expects palette block, tracker count, root byte and tree in that order. False means the stream
// failed, yet parts already taken over stay in place.
bool KvRootContainer::ReadFile(KvBinaryReader& in, bool skipTree, UIColorPalette& palette) {
    const UIReadingRootScope reading(this);
    // The palette block is kept only once the file's head is known to be sound.
    UIColorPalette block;
    block.ReadBlockAfter(in, palette.GetTableCount());
    const size_t trackersAt = in.Position();
    const uint32_t trackers = in.ReadU32();
    // Checked before anything is taken over, so a refused file leaves the palette and the trackers
    // unchanged.
    if (in.Ok() && trackers > kUIMaxFocusTrackers) {
        KvLog("KvRootContainer::LoadFromFile: [", in.Source(), "] asks for ", trackers,
              " focus trackers at offset ", trackersAt, ", more than ", kUIMaxFocusTrackers,
              "; the file is refused");
        in.SetFailed();
        return false;
    }
    palette.AppendTables(block);
    if (in.Ok()) {
        // Must come before the tree is read, since items look for their trackers while being read.
        CreateFocusTrackers(trackers);
    }
    const uint8_t rootByte = in.ReadU8();
    if (in.Ok()) {
        SetRootByte(rootByte);
    }
    // With skipTree the tree's bytes stay unread, and that still counts as success.
    const bool readTree = in.Ok() && !skipTree;
    if (readTree) {
        Read(in);
        // Runs even after a failed read, because that is when items are dropped.
        ForgetDroppedHolders();
    }
    if (in.Ok()) {
        return true;
    }
    // A child that was dropped or left unread has had its line already.
    if (!readTree || !IsCutInChildren()) {
        KvLog("KvRootContainer::LoadFromFile: [", in.Source(), "] is damaged or cut short at offset ",
              in.Position(), "; the interface keeps what was read whole");
    }
    return false;
}

namespace {

// Searches depth first and compares addresses only, so the component asked about is never
// dereferenced and may already be gone.
bool UITreeHolds(const KvComponent& tree, const KvComponent* component) {
    if (&tree == component) {
        return true;
    }
    const KvContainer* container = const_cast<KvComponent&>(tree).AsContainer();
    for (int32_t i = 0; container && i < container->GetChildCount(); ++i) {
        if (UITreeHolds(*container->GetChild(i), component)) {
            return true;
        }
    }
    return false;
}

} // namespace

void KvRootContainer::ForgetDroppedHolders() {
    // An item takes its tracker as it is read, before its container knows whether it keeps it: one
    // dropped with damage later in the file must not stay the holder.
    for (const std::unique_ptr<UIFocusTracker>& tracker : mFocusTrackers) {
        if (tracker->GetHolder() && !UITreeHolds(*this, tracker->GetHolder())) {
            tracker->Forget();
        }
    }
}

void KvRootContainer::CreateFocusTrackers(uint32_t count) {
    for (uint32_t i = 0; i < count && mFocusTrackers.size() < kUIMaxFocusTrackers; ++i) {
        // Each tracker's index is its place in the list, so a second file continues the numbering:
        // after three trackers, two more get 3 and 4. The limit covers the total, and those beyond
        // it are not made.
        mFocusTrackers.push_back(
            std::make_unique<UIFocusTracker>(static_cast<uint32_t>(mFocusTrackers.size())));
    }
}

// The wide signed index lets negative and oversized values be turned away before the cast; either
// gives null.
UIFocusTracker* KvRootContainer::GetFocusTracker(int64_t index) const {
    if (index < 0 || index >= static_cast<int64_t>(mFocusTrackers.size())) {
        return nullptr;
    }
    return mFocusTrackers[static_cast<size_t>(index)].get();
}
