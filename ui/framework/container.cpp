/*
 * Implements a component that owns child components: it reads and writes them as a tree, lays them
 * out, draws them, and directs focus, input and screen changes. Children keep a fixed index in
 * mChildren, which navigation and neighbour links rely on, while mZOrder lists those indices from
 * back to front for drawing and hit testing. mFocused and mTextInput are plain pointers that own
 * nothing. Input goes down through ProcessMessage to the focused child or text target, and a
 * child's navigation request comes back up to Navigate. Show and Hide bracket a container's time
 * on screen.
 */
#include "ui/framework/container.h"

#include <algorithm>

#include "foundation/diagnostics/log_stream.h"
#include "foundation/memory/typed_values.h"
#include "foundation/streams/binary_reader.h"
#include "foundation/streams/binary_writer.h"
#include "framework/messages/game_message.h"
#include "framework/messages/game_message_mgr.h"
#include "framework/messages/message_ids.h"
#include "framework/messages/recipient_groups.h"
#include "framework/objects/clock.h"
#include "ui/framework/component_factory.h"
#include "ui/framework/font_mgr.h"
#include "ui/framework/root_container.h"
#include "ui/framework/ui_file_writer.h"

namespace {

// To the local player only, as every screen change goes.
void PostScreenChange(KvGameMessage* message) {
    // The recipient is set before posting.
    message->SetRecipient(KvLocalPlayerSlot());
    if (gKvGameMessageMgr) {
        gKvGameMessageMgr->Post(message, 0);
    }
    // Gives back the reference obtained from Create, whether or not there was a manager to post
    // to. Callers must not touch the message after this function returns.
    message->RemoveRef();
}

// The request that runs the root's next queued message: 184, code 2, with a number that only
// travels and the container that queued it.
KvGameMessage* UIContinueQueueRequest(KvContainer* container, int32_t n) {
    // Parameter order matters: the code must come first, since ProcessMessage reads parameter 0 to
    // tell the requests apart. The number and the container follow as parameters 1 and 2.
    KvGameMessage* request = KvGameMessage::Create(kMsgID_ComponentState);
    request->AddInt(KvContainer::kContinueQueue);
    request->AddInt(n);
    KvUIAddComponentParam(request, container);
    return request;
}

// How deep the container being read lies below the file's root, while a file is read.
thread_local uint32_t gUIReadNesting = 0;

// Counts one level for as long as it lives, so every early return in ReadChildren restores the
// depth. Copying is disabled because a copy would lower the counter once more without having
// raised it.
struct UIReadNestingStep {
    UIReadNestingStep() { ++gUIReadNesting; }
    ~UIReadNestingStep() { --gUIReadNesting; }
    UIReadNestingStep(const UIReadNestingStep&) = delete;
    UIReadNestingStep& operator=(const UIReadNestingStep&) = delete;
};

} // namespace

KvContainer::KvContainer() {
    // The qualified name spells out which version runs: during construction a virtual call would
    // not reach a derived class anyway. A new container stays hidden until it is shown.
    KvContainer::SetVisible(false);
    SetState(kWraps, true);
}

KvContainer::~KvContainer() = default;

// Takes the fields in exactly the order WriteRecord puts them out; a change to one needs the same
// change in the other.
void KvContainer::Read(KvBinaryReader& in) {
    // Cleared first, so that a failure in this container's own fields can be told from one among
    // its children. The parent decides by this flag whether to keep or drop the container.
    mCutInChildren = 0;
    KvComponent::Read(in);
    mTransitionByte = in.ReadU8();
    mTransitionMode = in.ReadU8();
    mForwardToParent = in.ReadU8();
    mForwardToOpener = in.ReadU8();
    mContainerWord = in.ReadU32();
    // Past the cap, or past one type byte a child in the bytes left, the count is damage; within
    // them nothing is sized by it, and the children are read one by one for as long as the bytes
    // hold them whole.
    const uint32_t count = in.ReadU32();
    if (!in.CheckCount(count, 1, kUIMaxChildren)) {
        return;
    }
    ReadChildren(in, count);
    if (in.Failed()) {
        // Set after a failure below, so the children read so far survive. If a file ends inside a
        // button in a panel under the root, the button is dropped, the panel keeps its earlier
        // children, and the root keeps the panel.
        mCutInChildren = 1;
        return;
    }
    // Stored after the children, so a container cut inside them never gets to this byte and keeps
    // the value it had.
    mDrawAfterChildren = in.ReadU8();
}

void KvContainer::ReadChildren(KvBinaryReader& in, uint32_t count) {
    // An empty container is allowed even at the limit, as it leads no deeper. The limit bounds the
    // recursion between Read and ReadChildren, which the file's content would otherwise control.
    if (count > 0 && gUIReadNesting >= kUIMaxNesting) {
        KvLog("KvContainer::Read: [", in.Source(), "] containers nest deeper than ", kUIMaxNesting,
              " at offset ", in.Position(), "; the rest of the tree is left unread");
        in.SetFailed();
        return;
    }
    const UIReadNestingStep step;
    for (uint32_t i = 0; i < count; ++i) {
        const size_t at = in.Position();
        const uint8_t type = in.ReadU8();
        if (in.Failed()) {
            KvLog("KvContainer::Read: [", in.Source(), "] ends at offset ", at, " before child ", i, " of [",
                  GetName(), "]");
            return;
        }
        // Only the type byte precedes a child's data; no length is read. The end of an unknown
        // record therefore cannot be found, and reading cannot resume at the next sibling.
        std::unique_ptr<KvComponent> child = UIComponentFactory(type);
        if (!child) {
            KvLog("KvContainer::Read: [", in.Source(), "] unknown UI type id ", static_cast<uint32_t>(type),
                  " at offset ", at, "; the rest of the tree is left unread");
            in.SetFailed();
            return;
        }
        // Initialize comes before Read, and both before AddChild, so a child has no parent set by
        // this container while it is being read.
        child->Initialize();
        child->Read(in);
        if (in.Failed()) {
            // A container cut inside its children keeps them; anything cut in its own fields
            // is only half a component.
            const KvContainer* container = child->AsContainer();
            if (container && container->IsCutInChildren()) {
                AddChild(std::move(child));
            } else {
                KvLog("KvContainer::Read: [", in.Source(), "] the record of [", child->GetName(),
                      "] (UI type ", static_cast<uint32_t>(type), ") at offset ", at,
                      " is damaged or cut short; it is dropped");
            }
            return;
        }
        AddChild(std::move(child));
    }
}

void KvContainer::WriteRecord(KvBinaryWriter& out) const {
    KvComponent::WriteRecord(out);
    out.WriteU8(mTransitionByte);
    out.WriteU8(mTransitionMode);
    out.WriteU8(mForwardToParent);
    out.WriteU8(mForwardToOpener);
    out.WriteU32(mContainerWord);
    out.WriteU32(static_cast<uint32_t>(mChildren.size()));
    // Children go out in index order, not in drawing order, so that neighbour indices still fit
    // after loading. A change made by BringToFront is not saved.
    for (const std::unique_ptr<KvComponent>& child : mChildren) {
        KvWriteUIChild(out, *child);
    }
    out.WriteU8(mDrawAfterChildren);
}

void KvContainer::SetPosition(int32_t x, int32_t y) {
    // The distance must be taken before the base class stores the new position; afterwards it
    // would be zero. Going from 10,20 to 15,18 moves the children by 5,-2, so they keep their
    // places relative to the container.
    const int32_t dx = x - GetX();
    const int32_t dy = y - GetY();
    KvComponent::SetPosition(x, y);
    for (const std::unique_ptr<KvComponent>& child : mChildren) {
        child->MoveBy(dx, dy);
    }
}

void KvContainer::MoveBy(int32_t dx, int32_t dy) {
    KvComponent::MoveBy(dx, dy);
    for (const std::unique_ptr<KvComponent>& child : mChildren) {
        child->MoveBy(dx, dy);
    }
}

int32_t KvContainer::Initialize() {
    RegisterHandlers();
    return 0;
}

void KvContainer::UpdateLayout() {
    KvComponent::UpdateLayout();
    for (const std::unique_ptr<KvComponent>& child : mChildren) {
        child->UpdateLayout();
    }
}

// Searches from front to back, so the topmost child under the point wins. Disabled children are
// skipped here, although a component's own HitTest would accept them; the point then falls through
// to a lower child or to the container itself.
KvComponent* KvContainer::HitTest(int32_t x, int32_t y) {
    if (!HasState(kVisible)) {
        return nullptr;
    }
    for (auto it = mZOrder.rbegin(); it != mZOrder.rend(); ++it) {
        KvComponent* child = GetChild(*it);
        if (child && child->HasState(kEnabled)) {
            if (KvComponent* hit = child->HitTest(x, y)) {
                return hit;
            }
        }
    }
    return KvComponent::HitTest(x, y);
}

// The old component hears of the loss before the new one hears of the gain. Passing null, the
// container itself or a disabled component clears the focus.
void KvContainer::SetFocus(KvComponent* component) {
    if (component == mFocused) {
        return;
    }
    if (mFocused) {
        mFocused->OnFocus(false);
    }
    if (component && component != this && component->HasState(kEnabled)) {
        mFocused = component;
        component->OnFocus(true);
    } else {
        mFocused = nullptr;
    }
}

void KvContainer::CreateGraphics() {
    KvComponent::CreateGraphics();
    for (const std::unique_ptr<KvComponent>& child : mChildren) {
        child->CreateGraphics();
    }
    // Focus is dropped directly here, so the child gets no OnFocus(false).
    mFocused = nullptr;
}

void KvContainer::ReleaseGraphics() {
    KvComponent::ReleaseGraphics();
    for (const std::unique_ptr<KvComponent>& child : mChildren) {
        child->ReleaseGraphics();
    }
}

void KvContainer::RestoreGraphics() {
    KvComponent::RestoreGraphics();
    for (const std::unique_ptr<KvComponent>& child : mChildren) {
        child->RestoreGraphics();
    }
}

void KvContainer::Update() {
    PreDraw();
    // Flushes the text queued so far before this container draws, so that the container can cover
    // it.
    if (mCoversQueuedText && HasState(kVisible)) {
        FontMgr::Instance().FlushText(GetUICamera());
    }
    if (!mDrawAfterChildren) {
        Draw();
    }
    // Game time: the slide stands still while the game is paused.
    StepTransition(gKvClock ? gKvClock->GetGameFrameTime() : 0.0f);
    UpdateChildren();
    if (mDrawAfterChildren) {
        Draw();
    }
    PostDraw();
}

void KvContainer::StepTransition(float seconds) {
    if (!mTransitionRunning || mTransitionState != kSlideIn) {
        return;
    }
    mTransitionElapsed += seconds;
    // At exactly the full duration the remaining share is 0; the slide is closed on the first step
    // beyond it, when the offsets are reset.
    if (mTransitionElapsed > mTransitionDuration) {
        mTransitionRunning = 0;
        mTransitionState = 0;
        for (const std::unique_ptr<KvComponent>& child : mChildren) {
            child->SetChildOffset(0, 0);
        }
        return;
    }
    // Falls evenly from 1 to 0. Halfway through, with the container at x 40, a child 100 wide
    // sliding from the left is offset by -(100 + 40) * 0.5 = -70. SetVisible sets a zero duration
    // only with the slide stopped, so this does not divide by it.
    const float remaining = 1.0f - mTransitionElapsed / mTransitionDuration;
    for (const std::unique_ptr<KvComponent>& child : mChildren) {
        switch (child->GetAlignment() & kSlideMask) {
        case kSlideFromLeft:
            child->SetChildOffset(
                -static_cast<int32_t>(static_cast<float>(child->GetWidth() + GetX()) * remaining),
                child->GetChildOffsetY());
            break;
        case kSlideFromRight:
            child->SetChildOffset(static_cast<int32_t>(static_cast<float>(kLayoutWidth - GetX()) * remaining),
                                  child->GetChildOffsetY());
            break;
        case 0x300:
        case 0x400:
            child->SetChildOffset(child->GetChildOffsetX(), 0);
            break;
        default:
            break;
        }
    }
}

void KvContainer::SetScale(float scaleX, float scaleY, float pivotX, float pivotY) {
    KvComponent::SetScale(scaleX, scaleY, pivotX, pivotY);
    for (const std::unique_ptr<KvComponent>& child : mChildren) {
        child->SetScale(scaleX, scaleY, pivotX, pivotY);
    }
}

// Takes ownership in every case: when it returns false, a child passed in is destroyed with the
// parameter.
bool KvContainer::AddChild(std::unique_ptr<KvComponent> child) {
    if (!child) {
        return false;
    }
    if (mChildren.size() >= kUIMaxChildren) {
        KvLog("KvContainer::AddChild: [", GetName(), "] holds ", kUIMaxChildren, " children already; [",
              child->GetName(), "] is dropped");
        return false;
    }
    child->SetParent(this);
    // Must run before the child is appended, while the size still equals its coming index. The
    // index is kept in one byte, so kUIMaxChildren must not exceed 256. A new child starts in
    // front.
    mZOrder.push_back(static_cast<uint8_t>(mChildren.size()));
    mChildren.push_back(std::move(child));
    return true;
}

void KvContainer::SetVisible(bool on) {
    // Showing restarts the slide from its beginning, even if one was under way; hiding stops it.
    // In other modes only the visible bit changes.
    if (mTransitionMode == kSlideIn) {
        mTransitionRunning = on ? 1 : 0;
        mTransitionState = on ? kSlideIn : 0;
        mTransitionDuration = on ? kSlideSeconds : 0.0f;
        mTransitionElapsed = 0.0f;
    }
    SetState(kVisible, on);
}

void KvContainer::ProcessMessage(KvGameMessage* message) {
    if (!message) {
        return;
    }
    const uint16_t id = message->GetId();
    // The opener is tried before the parent, so with both flags set an activation goes to the
    // opener alone.
    if (mForwardToOpener && GetOpener() && id == kMsgID_Activated) {
        GetOpener()->ProcessMessage(message);
        return;
    }
    int32_t code = 0;
    // True only if parameter 0 is an integer; otherwise code stays 0 and must not be trusted as a
    // request.
    const bool isRequest = id == kMsgID_ComponentState && KvUIIntParam(message, 0, &code);
    if (mForwardToParent && GetParent()) {
        if (id == kMsgID_Activated || (isRequest && (code == kSetTextInput || code == kEntryFinished))) {
            GetParent()->ProcessMessage(message);
            return;
        }
        // With forwarding on, the remaining component-state messages end here and do not reach the
        // navigation and queue handling below.
        if (id == kMsgID_ComponentState) {
            return;
        }
    }
    switch (id) {
    case kMsgID_Click:
        if (mFocused) {
            mFocused->ProcessMessage(message);
        }
        break;
    case kMsgID_ComponentState:
        if (!isRequest) {
            break;
        }
        // This one travels upwards: a child that was told to navigate asks its parent to choose
        // the next focus, giving its neighbour, its own index and the direction.
        if (code == kNavigationRequest) {
            int32_t neighbour = 0;
            int32_t asking = 0;
            int32_t direction = 0;
            if (KvUIIntParam(message, 1, &neighbour) && KvUIIntParam(message, 2, &asking) &&
                KvUIIntParam(message, 3, &direction)) {
                Navigate(neighbour, asking, direction);
            }
        } else if (code == kNavigate) {
            // This one travels downwards. The focused child answers it with a navigation request;
            // if nothing has focus, the first child able to take it receives it and no further
            // step is made.
            if (mFocused) {
                mFocused->ProcessMessage(message);
            } else {
                FocusIndex(FirstFocusableIndex());
            }
        } else if (code == kContinueQueue) {
            RunQueuedMessages();
        } else if (code == kSetTextInput) {
            if (KvComponent* target = KvUIComponentParam(message, 1)) {
                SetTextInputTarget(target);
            }
        }
        // Code 3, a focus tracker's notice, means nothing to a plain container.
        break;
    case kMsgID_KeyUp: {
        // Starts as true so that a message without the boolean is not taken for a release and
        // passed on.
        bool pressed = true;
        if (KvUIBoolParam(message, 1, &pressed) && !pressed && mFocused) {
            mFocused->ProcessMessage(message);
        }
        break;
    }
    case kMsgID_Char:
        // Characters follow the text target, not the focus, so typing continues in a field that
        // has lost focus.
        if (mTextInput) {
            mTextInput->ProcessMessage(message);
        }
        break;
    default:
        break;
    }
}

void KvContainer::Navigate(int32_t neighbour, int32_t asking, int32_t direction) {
    if (direction < 0 || direction > 3) {
        return;
    }
    const int32_t count = GetChildCount();
    const auto none = [count](int32_t index) { return index < 0 || index >= count; };
    const bool backwards = direction == 0 || direction == 2;
    // Without a usable neighbour, directions 2 and 3 go on in index order from the asking child,
    // while 0 and 1 leave the focus where it is.
    if (none(neighbour)) {
        if (direction == 2) {
            FocusIndex(PreviousFocusableIndex(asking));
        } else if (direction == 3) {
            FocusIndex(NextFocusableIndex(asking));
        }
        return;
    }
    if (IsFocusCandidate(neighbour)) {
        FocusIndex(neighbour);
        return;
    }
    // Neighbour links may run in a circle of children that take no focus: the walk gives up
    // after as many steps as there are children.
    for (int32_t step = 0; step < count; ++step) {
        // The walk follows link 2 or 3 whatever the first direction was: a request in direction 0
        // that lands on a disabled child continues along that child's link 2.
        neighbour = mChildren[static_cast<size_t>(neighbour)]->GetNeighbour(backwards ? 2 : 3);
        if (none(neighbour)) {
            // The chain has run out, so the search starts over from an end. Forwards, -1 begins at
            // index 0. Backwards, -1 leaves nothing to scan and depends on wrapping: with kWraps
            // the last focusable child is found, without it none.
            FocusIndex(backwards ? PreviousFocusableIndex(-1) : NextFocusableIndex(-1));
            return;
        }
        if (IsFocusCandidate(neighbour)) {
            FocusIndex(neighbour);
            return;
        }
    }
}

void KvContainer::FocusIndex(int32_t index) {
    // An index of -1 from a failed search finds no child, so the current focus stays.
    if (KvComponent* child = GetChild(index)) {
        SetFocus(child);
    }
}

bool KvContainer::IsFocusCandidate(int32_t index) const {
    const KvComponent* child = GetChild(index);
    return child && child->HasState(kFocusable | kVisible | kEnabled);
}

int32_t KvContainer::FirstFocusableIndex() const {
    for (int32_t i = 0; i < GetChildCount(); ++i) {
        if (IsFocusCandidate(i)) {
            return i;
        }
    }
    return -1;
}

int32_t KvContainer::NextFocusableIndex(int32_t from) const {
    const int32_t count = GetChildCount();
    // The 64-bit counter keeps from + 1 from overflowing, since the asking index comes unchecked
    // from a message. Negative values start at 0. With five children and from 4, the loop does not
    // run and the result depends on wrapping, which may lead back to the starting child.
    for (int64_t i = std::max<int64_t>(int64_t{from} + 1, 0); i < count; ++i) {
        if (IsFocusCandidate(static_cast<int32_t>(i))) {
            return static_cast<int32_t>(i);
        }
    }
    return HasState(kWraps) ? FirstFocusableIndex() : -1;
}

int32_t KvContainer::PreviousFocusableIndex(int32_t from) const {
    const int32_t count = GetChildCount();
    for (int64_t i = std::min<int64_t>(int64_t{from} - 1, count - 1); i >= 0; --i) {
        if (IsFocusCandidate(static_cast<int32_t>(i))) {
            return static_cast<int32_t>(i);
        }
    }
    // With from equal to count, the loop above has already covered all the children, so a second
    // pass would find nothing new. From 0 in a list of five, it covered none, and wrapping
    // continues at index 4.
    if (from == count || !HasState(kWraps)) {
        return -1;
    }
    for (int32_t i = count - 1; i >= 0; --i) {
        if (IsFocusCandidate(i)) {
            return i;
        }
    }
    return -1;
}

void KvContainer::Show() {
    RestoreGraphics();
    SetVisible(true);
}

// Ends text editing and clears focus, highlight and press, so the next Show does not begin with
// leftovers of this one.
void KvContainer::Hide() {
    SetVisible(false);
    SetTextInputTarget(nullptr);
    ReleaseGraphics();
    for (const std::unique_ptr<KvComponent>& child : mChildren) {
        child->SetState(kHighlighted, false);
        child->SetState(kPressed, false);
    }
    mFocused = nullptr;
}

void KvContainer::CloseScreenA(const char* name) {
    CloseScreen(KvWString(name));
}

void KvContainer::CloseScreen(const KvWString& name) {
    KvGameMessage* message = KvGameMessage::Create(kMsgID_CloseScreen);
    message->AddParam(KvUIStr::CreateWith(name));
    PostScreenChange(message);
}

void KvContainer::CloseSelf() {
    CloseScreen(GetName());
}

void KvContainer::OpenScreenA(const char* name, bool rememberOpener) {
    OpenScreen(KvWString(name), rememberOpener);
}

void KvContainer::OpenScreen(const KvWString& name, bool rememberOpener) {
    // The receiver tells the parameters apart by position: this container's name, the screen to
    // open, then whether to remember the opener.
    KvGameMessage* message = KvGameMessage::Create(kMsgID_OpenScreen);
    message->AddParam(KvUIStr::CreateWith(GetName()));
    message->AddParam(KvUIStr::CreateWith(name));
    message->AddBool(rememberOpener);
    PostScreenChange(message);
}

void KvContainer::UpdateChildren() {
    // By position, so a child that reorders its parent while it draws cannot leave the walk.
    for (size_t z = 0; z < mZOrder.size(); ++z) {
        // The order runs from back to front, so later children draw over earlier ones.
        KvComponent* child = GetChild(mZOrder[z]);
        if (child && child->HasState(kVisible)) {
            child->Update();
        }
    }
}

KvComponent* KvContainer::FindChild(const char16_t* name) const {
    const int32_t index = IndexOfChild(name);
    return index < 0 ? nullptr : mChildren[static_cast<size_t>(index)].get();
}

KvComponent* KvContainer::FindChildA(const char* name) const {
    // The temporary string lives until the end of the full expression, so its characters stay
    // valid throughout the search.
    return FindChild(KvWString(name).Units());
}

KvComponent* KvContainer::FindChildPath(const char16_t* first, const char16_t* second) const {
    KvComponent* outer = FindChild(first);
    KvContainer* container = outer ? outer->AsContainer() : nullptr;
    return container ? container->FindChild(second) : nullptr;
}

// The first match wins; a later child of the same name can be reached only by index.
int32_t KvContainer::IndexOfChild(const char16_t* name) const {
    for (size_t i = 0; i < mChildren.size(); ++i) {
        if (mChildren[i]->GetName().EqualsUnits(name)) {
            return static_cast<int32_t>(i);
        }
    }
    return -1;
}

KvComponent* KvContainer::GetChild(int32_t index) const {
    if (index < 0 || index >= GetChildCount()) {
        return nullptr;
    }
    return mChildren[static_cast<size_t>(index)].get();
}

void KvContainer::ClickChild(KvComponent* child) {
    if (!child) {
        return;
    }
    KvGameMessage* click = KvGameMessage::Create(kMsgID_Click);
    click->AddParam(KvUIStr::CreateWith(GetName()));
    click->AddBool(false);
    click->AddBool(false);
    // Delivered directly rather than posted, so the child has handled the click before this
    // returns. The reference is released only afterwards.
    child->ProcessMessage(click);
    click->RemoveRef();
}

void KvContainer::ClickComponent(const char16_t* name) {
    KvComponent* child = FindChild(name);
    if (!child) {
        KvLog("KvContainer::ClickComponent() failed on [", KvWString::KvWStringUnits(name), "]");
        return;
    }
    ClickChild(child);
}

void KvContainer::ClickComponentAt(int32_t index) {
    KvComponent* child = GetChild(index);
    if (!child) {
        KvLog("KvContainer::ClickComponent() failed on [", index, "]");
        return;
    }
    ClickChild(child);
}

void KvContainer::PostCloseAllScreens() {
    PostScreenChange(KvGameMessage::Create(kMsgID_CloseAllScreens));
}

void KvContainer::QueueCloseSelf(int32_t n) {
    if (!gKvRootContainer) {
        return;
    }
    // The continue request goes in ahead of the close, so handling it runs the close next.
    // QueueOpenScreen uses the opposite order, with the open first. Without a root container
    // neither queues anything.
    gKvRootContainer->QueueMessage(UIContinueQueueRequest(this, n));
    KvGameMessage* close = KvGameMessage::Create(kMsgID_CloseScreen);
    close->AddParam(KvUIStr::CreateWith(GetName()));
    gKvRootContainer->QueueMessage(close);
}

void KvContainer::QueueOpenScreen(const char16_t* name, int32_t n, bool rememberOpener) {
    if (!gKvRootContainer) {
        return;
    }
    KvGameMessage* open = KvGameMessage::Create(kMsgID_OpenScreen);
    open->AddParam(KvUIStr::CreateWith(GetName()));
    open->AddParam(KvUIStr::CreateWith(KvWString::KvWStringUnits(name)));
    open->AddBool(rememberOpener);
    gKvRootContainer->QueueMessage(open);
    gKvRootContainer->QueueMessage(UIContinueQueueRequest(this, n));
}

void KvContainer::RunQueuedMessages() {
    if (gKvRootContainer) {
        gKvRootContainer->RunNextQueued();
    }
}

// Rebuilds the whole order, so an earlier raise is forgotten. With four children, raising 1 gives
// 0, 2, 3, 1; raising 0 after that gives 1, 2, 3, 0. A component that is not a child just restores
// index order.
void KvContainer::BringToFront(KvComponent* child) {
    mZOrder.clear();
    int32_t front = -1;
    for (size_t i = 0; i < mChildren.size(); ++i) {
        if (mChildren[i].get() == child) {
            front = static_cast<int32_t>(i);
        } else {
            mZOrder.push_back(static_cast<uint8_t>(i));
        }
    }
    if (front >= 0) {
        mZOrder.push_back(static_cast<uint8_t>(front));
    }
}

// Unlike HitTest, this counts disabled children too.
KvComponent* KvContainer::TopVisibleChild() const {
    for (auto it = mZOrder.rbegin(); it != mZOrder.rend(); ++it) {
        KvComponent* child = GetChild(*it);
        if (child && child->HasState(kVisible)) {
            return child;
        }
    }
    return nullptr;
}

// The old target leaves editing before the new one enters it. Naming the current target again
// switches it off and on; null only ends editing.
void KvContainer::SetTextInputTarget(KvComponent* component) {
    if (mTextInput) {
        mTextInput->SetEditing(false);
    }
    mTextInput = component;
    if (mTextInput) {
        mTextInput->SetEditing(true);
    }
}
