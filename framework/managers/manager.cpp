/*
 * Life-cycle calls change the manager's own state first and then go to the children in the order
 * they were added, which makes the walk depth first when a child is itself a manager. Initialize
 * runs the set-up steps, among them the registration of message handlers, and the destructor
 * removes those handlers again. Children are held as plain pointers, so each must stay alive for
 * as long as calls can still be passed to it.
 */
#include "framework/managers/manager.h"

#include "framework/messages/game_message_mgr.h"

KvManager::KvManager() : mProcessor(this) {}

// A manager that goes while the message manager lives takes its handlers with it, so no
// dispatch can reach a deleted object.
KvManager::~KvManager() {
    // No identity means that nothing was registered. The comparison with this keeps the message
    // manager, should it be the one destroyed, from calling into itself.
    if (mHandlerIdentity && gKvGameMessageMgr && gKvGameMessageMgr != this) {
        gKvGameMessageMgr->UnregisterObject(mHandlerIdentity);
    }
}

void KvManager::Update() {
    for (int32_t i = 0; i < mChildCount; ++i) {
        mChildren[i]->Update();
    }
}

void KvManager::Start() {
    KvRunnable::Start();
    for (int32_t i = 0; i < mChildCount; ++i) {
        mChildren[i]->Start();
    }
}

void KvManager::Stop() {
    KvRunnable::Stop();
    for (int32_t i = 0; i < mChildCount; ++i) {
        mChildren[i]->Stop();
    }
}

void KvManager::SetFlag1() {
    KvRunnable::SetFlag1();
    for (int32_t i = 0; i < mChildCount; ++i) {
        mChildren[i]->SetFlag1();
    }
}

void KvManager::ClearFlag1() {
    KvRunnable::ClearFlag1();
    for (int32_t i = 0; i < mChildCount; ++i) {
        mChildren[i]->ClearFlag1();
    }
}

void KvManager::Pause() {
    KvRunnable::Pause();
    for (int32_t i = 0; i < mChildCount; ++i) {
        mChildren[i]->Pause();
    }
}

void KvManager::Resume() {
    KvRunnable::Resume();
    for (int32_t i = 0; i < mChildCount; ++i) {
        mChildren[i]->Resume();
    }
}

void KvManager::Reset(uint8_t flag) {
    KvRunnable::Reset(flag);
    for (int32_t i = 0; i < mChildCount; ++i) {
        mChildren[i]->Reset(flag);
    }
}

// A second terminate must not reach the children again: they may already be gone.
void KvManager::Terminate() {
    if (IsTerminated()) {
        return;
    }
    // Marked terminated before the children are told, so a call coming back from a child returns
    // at the test above.
    KvRunnable::Terminate();
    for (int32_t i = 0; i < mChildCount; ++i) {
        mChildren[i]->Terminate();
    }
}

int32_t KvManager::Initialize() {
    int32_t code = AddChildren();
    if (code == 0) {
        code = RegisterBaseCreators();
    }
    if (code == 0) {
        code = RegisterCreators();
    }
    if (code == 0) {
        code = RegisterBaseHandlers();
    }
    if (code == 0) {
        code = RegisterHandlers();
    }
    // Handlers registered before a failing step stay registered until the destructor runs.
    SetInitialized(code == 0);
    return code;
}

void KvManager::AddChild(KvRunnable* child) {
    // A null child is ignored without notice, like one beyond the limit.
    if (child && mChildCount < kMaxChildren) {
        mChildren[mChildCount++] = child;
    }
}

int32_t KvManager::RegisterBaseHandlers() {
    int32_t code = RegisterHandler(kMsgID_GameStateChanging, this, &KvManager::OnGameStateChanging, 0);
    if (code == 0) {
        code = RegisterHandler(kMsgID_GameStateChanged, this, &KvManager::OnGameStateChanged, 0);
    }
    if (code == 0) {
        code = RegisterHandler(kMsgID_ReturnedToShell, this, &KvManager::OnMessage125, 0);
    }
    return code;
}

int32_t KvManager::RegisterOwnedHandler(uint16_t id, IKvGameMessageHandler* handler, int32_t priority) {
    if (!gKvGameMessageMgr) {
        // This method owns the handler from the moment it is called, so it must free it on failure
        // too; RegisterHandler keeps no pointer to it.
        delete handler;
        return kErrNoMessageMgr;
    }
    mHandlerIdentity = handler->GetObject();
    gKvGameMessageMgr->RegisterProcessor(id, handler, priority, 1);
    return 0;
}
