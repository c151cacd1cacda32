#pragma once

#include <cstdint>

#include "foundation/memory/object.h"
#include "framework/framework_ids.h"
#include "framework/managers/runnable.h"
#include "framework/messages/game_message_handler.h"
#include "framework/messages/game_message_processor.h"

class KvGameMessage;

// A runnable that owns an ordered list of child runnables and passes every life-cycle operation
// down to them, initialises itself in fixed steps and registers the game messages it handles.
// It never deletes its children: the game manager owns every manager.
class KvManager : public KvRunnable, public KvObject {
public:
    static constexpr int32_t kMaxChildren = 32;
    // Initialize's code when a handler could not be registered (no message manager yet).
    static constexpr int32_t kErrNoMessageMgr = -28;

    KvManager();
    ~KvManager() override;

    void Update() override;
    void Start() override;
    void Stop() override;
    void SetFlag1() override;
    void ClearFlag1() override;
    void Pause() override;
    void Resume() override;
    void Reset(uint8_t flag) override;
    void Terminate() override;
    const char* GetClassName() const override { return "KvRunnable"; }

    // AddChildren, RegisterBaseCreators, RegisterCreators, RegisterBaseHandlers and
    // RegisterHandlers, in that order; the first non-zero code stops the sequence and is
    // returned, leaving the manager uninitialised. Never logs: callers log with their own names.
    virtual int32_t Initialize();
    virtual bool IsInitialized() const { return mInitialized != 0; }
    virtual KvManager* GetManager() { return this; }
    virtual void Setup() {}
    // A 33rd child is dropped.
    virtual void AddChild(KvRunnable* child);
    virtual void Hook(void* argument) { (void)argument; }
    // Registers 38, 39 and 125 at priority 0; managers that hear more call this first.
    virtual int32_t RegisterBaseHandlers();
    virtual int32_t RegisterHandlers() { return 0; }
    virtual int32_t AddChildren() { return 0; }
    virtual int32_t RegisterBaseCreators() { return 0; }
    virtual int32_t RegisterCreators() { return 0; }
    virtual void OnGameStateChanging(KvGameMessage* message) { (void)message; }
    virtual void OnGameStateChanged(KvGameMessage* message) { (void)message; }
    virtual void OnMessage125(KvGameMessage* message) { (void)message; }

    // The manager as a message receiver; what it receives goes to ProcessMessage.
    KvGameMessageProcessor* AsProcessor() { return &mProcessor; }
    virtual void ProcessMessage(KvGameMessage* message) { (void)message; }

    void TerminateIfRunning() {
        if (!IsTerminated()) {
            Terminate();
        }
    }

    int32_t GetChildCount() const { return mChildCount; }
    KvRunnable* GetChild(int32_t index) const {
        return index >= 0 && index < mChildCount ? mChildren[index] : nullptr;
    }

protected:
    void SetInitialized(bool on) { mInitialized = on ? 1 : 0; }

    // Registers an owned handler binding `function` of `target` with the message manager;
    // 0, or kErrNoMessageMgr when there is none to register with.
    template <typename T>
    int32_t RegisterHandler(uint16_t id, T* target, void (T::*function)(KvGameMessage*), int32_t priority) {
        return RegisterOwnedHandler(id, new KvGameMessageHandler<T>(target, function), priority);
    }

private:
    class ProcessorPart final : public KvGameMessageProcessor {
    public:
        explicit ProcessorPart(KvManager* owner) : mOwner(owner) {}
        void ProcessMessage(KvGameMessage* message) override { mOwner->ProcessMessage(message); }

    private:
        KvManager* mOwner;
    };

    int32_t RegisterOwnedHandler(uint16_t id, IKvGameMessageHandler* handler, int32_t priority);

    ProcessorPart mProcessor;
    // Under which the message manager knows this manager's handlers, for the destructor.
    const void* mHandlerIdentity = nullptr;
    uint8_t mInitialized = 0;
    KvRunnable* mChildren[kMaxChildren] = {};
    int32_t mChildCount = 0;
};
