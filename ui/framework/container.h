#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "ui/framework/component.h"

// A component that owns an ordered list of children (UI type 1): it lays them out, draws them
// bottom to top, hit-tests them top down, keeps a focused child and a text-input child, moves
// the keyboard focus on navigation requests, may slide its children in when shown, and opens and
// closes screens by name. Every screen, dialog and compound control is one, the root too.
class KvContainer : public KvComponent {
public:
    // The transition mode and state of a slide-in.
    static constexpr uint8_t kSlideIn = 4;
    static constexpr float kSlideSeconds = 2.0f;
    // The width of the layout the slide-in enters across, whatever the frame's.
    static constexpr int32_t kLayoutWidth = 640;

    // Codes of a component-state request (184).
    static constexpr int32_t kNavigationRequest = 0;
    static constexpr int32_t kNavigate = 1;
    static constexpr int32_t kContinueQueue = 2;
    static constexpr int32_t kTrackerNotice = 3;
    static constexpr int32_t kSetTextInput = 4;
    static constexpr int32_t kEntryFinished = 5;

    // Hidden, with wrapping focus navigation.
    KvContainer();
    ~KvContainer() override;

    // The container record: the component's, the five container fields, the children and the
    // draw-order byte. A child of an unknown type ends the tree there (logged, with the file, the
    // id and the offset); a child cut short is dropped (logged); the children read whole stay.
    void Read(KvBinaryReader& in) override;
    void WriteRecord(KvBinaryWriter& out) const override;

    bool IsContainer() const override { return true; }
    KvContainer* AsContainer() override { return this; }
    // Itself there, and every child by the same distance.
    void SetPosition(int32_t x, int32_t y) override;
    void MoveBy(int32_t dx, int32_t dy) override;
    int32_t Initialize() override;
    void UpdateLayout() override;
    // Null while hidden; else the topmost enabled child that answers, else the own rectangle.
    KvComponent* HitTest(int32_t x, int32_t y) override;
    KvComponent* GetFocus() const override { return mFocused; }
    void SetFocus(KvComponent* component) override;
    void CreateGraphics() override;
    void ReleaseGraphics() override;
    void RestoreGraphics() override;
    // One frame: the own quad before or after the visible children, and the slide-in's step.
    void Update() override;
    void SetScale(float scaleX, float scaleY, float pivotX, float pivotY) override;
    // Takes the child, gives it the next index and puts it on top; false (logged, the child
    // deleted) for a container that holds kUIMaxChildren already or for no child.
    bool AddChild(std::unique_ptr<KvComponent> child) override;
    // Starts or stops the slide-in, then the visible bit.
    void SetVisible(bool on) override;
    void ProcessMessage(KvGameMessage* message) override;

    // ---- the operations a container adds, in their order ----
    virtual void Show();
    // Hidden, no text input, no graphics; direct children lose their pressed and highlighted
    // looks, and the focus goes.
    virtual void Hide();
    virtual void CloseScreenA(const char* name);
    // Posts a close (182) for the screen.
    virtual void CloseScreen(const KvWString& name);
    virtual void CloseSelf();
    virtual void OpenScreenA(const char* name, bool rememberOpener);
    // Posts an open (181): this container's name, the screen's and the flag.
    virtual void OpenScreen(const KvWString& name, bool rememberOpener);
    // The visible children's Update, bottom to top.
    virtual void UpdateChildren();

    // ---- what screens call ----
    // The first direct child, in index order, of exactly that name; null when none.
    KvComponent* FindChild(const char16_t* name) const;
    KvComponent* FindChildA(const char* name) const;
    // The second name among the children of the first, which must be a container.
    KvComponent* FindChildPath(const char16_t* first, const char16_t* second) const;
    // -1 when no child has the name.
    int32_t IndexOfChild(const char16_t* name) const;
    // Null outside 0 .. count - 1.
    KvComponent* GetChild(int32_t index) const;
    int32_t GetChildCount() const { return static_cast<int32_t>(mChildren.size()); }
    // A click (179) from this container straight to the child.
    void ClickChild(KvComponent* child);
    // A missing child is logged and nothing is clicked.
    void ClickComponent(const char16_t* name);
    void ClickComponentAt(int32_t index);
    // Posts a close of every screen (183).
    void PostCloseAllScreens();
    // Queue in the root (gKvRootContainer) a close of this container with, before it, the
    // request that runs the next queued message (184, code 2, with `n`, which only travels);
    // nothing without a root.
    void QueueCloseSelf(int32_t n);
    // Queue in the root an open of the screen from this container, then the request that runs
    // the next queued message.
    void QueueOpenScreen(const char16_t* name, int32_t n, bool rememberOpener);
    // The root's next queued message, which runs the rest of its chain.
    void RunQueuedMessages();
    // The drawing order back to index order, with the child on top.
    void BringToFront(KvComponent* child);
    const std::vector<uint8_t>& GetZOrder() const { return mZOrder; }
    // The topmost visible child; null when none.
    KvComponent* TopVisibleChild() const;
    // The old target stops editing, the new one starts.
    void SetTextInputTarget(KvComponent* component);
    KvComponent* GetTextInputTarget() const { return mTextInput; }
    // Focus candidates are focusable, visible and enabled. -1 when there is none to go to.
    int32_t FirstFocusableIndex() const;
    int32_t NextFocusableIndex(int32_t from) const;
    int32_t PreviousFocusableIndex(int32_t from) const;
    // The slide-in's step by the game time passed; Update takes it from the clock.
    void StepTransition(float seconds);

    uint8_t GetTransitionByte() const { return mTransitionByte; }
    uint8_t GetTransitionMode() const { return mTransitionMode; }
    bool IsTransitionRunning() const { return mTransitionRunning != 0; }
    uint32_t GetContainerWord() const { return mContainerWord; }
    bool ForwardsToParent() const { return mForwardToParent != 0; }
    bool ForwardsToOpener() const { return mForwardToOpener != 0; }
    bool DrawsAfterChildren() const { return mDrawAfterChildren != 0; }
    void SetTransition(uint8_t byte, uint8_t mode) {
        mTransitionByte = byte;
        mTransitionMode = mode;
    }
    void SetForwarding(bool toParent, bool toOpener) {
        mForwardToParent = toParent ? 1 : 0;
        mForwardToOpener = toOpener ? 1 : 0;
    }
    void SetContainerWord(uint32_t word) { mContainerWord = word; }
    void SetDrawAfterChildren(bool after) { mDrawAfterChildren = after ? 1 : 0; }
    // Text is queued and drawn after every quad of the frame, so an opaque container laid over
    // its siblings would show their words through it: one that covers them draws what is queued
    // first.
    void SetCoversQueuedText(bool covers) { mCoversQueuedText = covers ? 1 : 0; }

    // After a failed Read: whether the container's own fields were read whole and only its
    // children were cut, so it keeps what it read.
    bool IsCutInChildren() const { return mCutInChildren != 0; }

protected:
    // Reads the children of the count the record gave, each through the factory.
    void ReadChildren(KvBinaryReader& in, uint32_t count);
    // The navigation request's walk (184, code 0).
    void Navigate(int32_t neighbour, int32_t asking, int32_t direction);
    void FocusIndex(int32_t index);
    bool IsFocusCandidate(int32_t index) const;

private:
    std::vector<std::unique_ptr<KvComponent>> mChildren;
    KvComponent* mFocused = nullptr;
    std::vector<uint8_t> mZOrder;
    uint8_t mTransitionState = 0;
    uint8_t mTransitionByte = 0;
    uint8_t mTransitionMode = 0;
    uint8_t mTransitionRunning = 0;
    float mTransitionDuration = 0.0f;
    float mTransitionElapsed = 0.0f;
    uint32_t mContainerWord = 0xFFFFFFFFu;
    uint8_t mForwardToParent = 0;
    uint8_t mForwardToOpener = 0;
    uint8_t mDrawAfterChildren = 0;
    uint8_t mCoversQueuedText = 0;
    KvComponent* mTextInput = nullptr;
    uint8_t mCutInChildren = 0;
};
