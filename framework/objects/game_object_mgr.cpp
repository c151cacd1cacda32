/*
 * Keeps game objects in a table indexed by object id, with a parallel table of taken ids, and
 * turns messages into changes to both. A creation message passes through the object factory into a
 * pooled record; a deletion message either marks the record and waits in a queue until Update, or
 * removes it at once. Messages for a single object go through a second set of tables, indexed by
 * message id and then object id, to the handler registered there. Initialize must run before
 * handlers can be registered, because it sizes those tables. Saving walks the same object table,
 * and loading undoes its own work when the section proves damaged.
 */
#include "framework/objects/game_object_mgr.h"

#include "foundation/files/file_exception.h"

#include <algorithm>

#include "foundation/diagnostics/log_stream.h"
#include "foundation/files/file_exception.h"
#include "foundation/streams/binary_reader.h"
#include "foundation/streams/binary_writer.h"
#include "framework/framework_ids.h"
#include "framework/managers/game_state_view.h"
#include "framework/messages/game_message.h"
#include "framework/messages/game_message_mgr.h"
#include "framework/objects/game_object.h"
#include "framework/objects/game_object_state.h"
#include "framework/objects/object_factory.h"

IKvGameObjectMgr* gKvGameObjectMgr = nullptr;

namespace {
KvGameObjectMgr* sCreatedObjectMgr = nullptr;

// Room for every game message id when there is no message manager to ask.
constexpr uint16_t kObjectMgrFallbackMaxId = 515;

// Records are recycled through this pool, so whoever takes one sets its fields by hand instead of
// relying on the defaults in the struct.
KvMemoryPool<KvGameObjectMgr::GameObjectRec>& ObjectRecordPool() {
    static KvMemoryPool<KvGameObjectMgr::GameObjectRec> pool("KvGameObjectMgr::GameObjectRec", 1, 16, 1);
    return pool;
}

KvMemoryPool<KvGameObjectMgr::HandlerRec>& ObjectHandlerPool() {
    static KvMemoryPool<KvGameObjectMgr::HandlerRec> pool("KvGameObjectMgr::HandlerRec", 10, 200, 1);
    return pool;
}

// Uses up the caller's reference whether or not there is a message manager to post to, so the
// caller must not touch the message afterwards.
void PostObjectMgrMessage(KvGameMessage* message) {
    if (gKvGameMessageMgr) {
        gKvGameMessageMgr->Post(message, 0);
    }
    message->RemoveRef();
}
} // namespace

// The first manager constructed becomes the global one, even if it was not built by Create; later
// ones leave the pointer alone.
KvGameObjectMgr::KvGameObjectMgr() {
    if (!gKvGameObjectMgr) {
        gKvGameObjectMgr = this;
    }
}

// Objects go first, while the handler lists still exist for them to unregister from. The router is
// then taken out of the message manager, which would otherwise keep a pointer into this object.
// The global pointer is cleared last and only if it names this manager, so destroying a second one
// does not unhook the first.
KvGameObjectMgr::~KvGameObjectMgr() {
    mReplicating = 0;
    DeleteAllObjects();
    mDeletionQueue.Clear();
    FreeHandlerLists();
    for (IKvGameObjectMessageHandler* handler : mDoomedHandlers) {
        delete handler;
    }
    if (gKvGameMessageMgr) {
        gKvGameMessageMgr->UnregisterObject(&mRouter);
    }
    if (gKvGameObjectMgr == this) {
        gKvGameObjectMgr = nullptr;
    }
}

void KvGameObjectMgr::Create() {
    if (!gKvGameObjectMgr) {
        sCreatedObjectMgr = new KvGameObjectMgr();
        gKvGameObjectMgr = sCreatedObjectMgr;
    }
}

// Deletes only what Create built. If another manager already filled the global pointer, Create
// made nothing and this deletes null, which does nothing.
void KvGameObjectMgr::Destroy() {
    delete sCreatedObjectMgr;
    sCreatedObjectMgr = nullptr;
}

int32_t KvGameObjectMgr::Initialize() {
    const int32_t code = KvManager::Initialize();
    if (code != 0) {
        return code;
    }
    // Must precede the freeing of the lists: the objects released here unregister their handlers
    // against the old tables.
    Reset(0);
    FreeHandlerLists();
    // One more than the highest id, because message ids index the tables directly: the fallback of
    // 515 gives 516 entries, 0 to 515. RegisterObjectHandler refuses ids beyond that.
    const size_t ids =
        size_t{gKvGameMessageMgr ? gKvGameMessageMgr->GetMaxId() : kObjectMgrFallbackMaxId} + 1;
    mRouterRegistered.assign(ids, 0);
    mHandlerLists.resize(ids);
    for (GameObjectRec*& entry : mObjects) {
        entry = nullptr;
    }
    for (uint8_t& flag : mIdInUse) {
        flag = 0;
    }
    return 0;
}

int32_t KvGameObjectMgr::RegisterBaseHandlers() {
    int32_t code = KvManager::RegisterBaseHandlers();
    // The first code other than 0 sticks: later calls skip their registration and that code is
    // what the method returns.
    const auto add = [&](uint16_t id, void (KvGameObjectMgr::*function)(KvGameMessage*)) {
        if (code == 0) {
            code = RegisterHandler(id, this, function, 0);
        }
    };
    add(kMsgID_ControlledObject, &KvGameObjectMgr::ForwardToAllObjects);
    add(kMsgID_CreateGameObject, &KvGameObjectMgr::OnCreateGameObject);
    for (uint16_t id : {kMsgID_DeleteGameObject, kMsgID_SetGameObjectOwner, kMsgID_SetReplication,
                        kMsgID_BroadcastFullState, kMsgID_DeleteGameObjectNow}) {
        add(id, &KvGameObjectMgr::ProcessMessage);
    }
    add(kMsgID_PlayerJoinedGroup, &KvGameObjectMgr::OnPlayerJoinedGroup);
    add(kMsgID_PlayerLeftGroup, &KvGameObjectMgr::OnPlayerLeftGroup);
    add(kMsgID_GameObjectStateUpdate, &KvGameObjectMgr::OnStateUpdate);
    return code;
}

// The bounds check that the id lookups rely on. Ids come from messages and saved games, so
// negative or too large ones are expected and read as having no record.
KvGameObjectMgr::GameObjectRec* KvGameObjectMgr::Record(int32_t objectId) const {
    return objectId >= 0 && objectId < mObjects.GetCount() ? mObjects[objectId] : nullptr;
}

const KvGameObjectMgr::GameObjectRec* KvGameObjectMgr::GetRecord(int32_t objectId) const {
    return Record(objectId);
}

uint64_t KvGameObjectMgr::GetUpdateSet(int32_t objectId, int32_t set) const {
    const GameObjectRec* record = Record(objectId);
    return record && set >= 0 && set < kUpdateSetCount ? record->mUpdateSets[set] : 0;
}

KvGameObject* KvGameObjectMgr::GetObject(int32_t objectId) const {
    const GameObjectRec* record = Record(objectId);
    return record ? record->mObject : nullptr;
}

uint16_t KvGameObjectMgr::GetObjectClassId(int32_t objectId) const {
    const KvGameObject* object = GetObject(objectId);
    return object ? object->GetClassId() : 0;
}

// A marked object is inactive from the moment of marking, although GetObject still returns it
// until its record is released.
bool KvGameObjectMgr::IsObjectActive(int32_t objectId) const {
    const GameObjectRec* record = Record(objectId);
    return record && record->mLive && !record->mMarked;
}

// Takes the first clear flag: with flags 1, 1, 0, 1 the result is 2, and with four set flags the
// table grows to five and the result is 4. The flag is set before any record exists, so two calls
// in a row cannot return the same id.
int32_t KvGameObjectMgr::AllocateObjectId() {
    const int32_t count = mIdInUse.GetCount();
    for (int32_t i = 0; i < count; ++i) {
        if (!mIdInUse[i]) {
            mIdInUse[i] = 1;
            return i;
        }
    }
    // The count is also the id about to be added, so 65535 still passes and 65536 is refused.
    if (count > kMaxObjectId || !mIdInUse.SetSize(count + 1)) {
        KvLog("KvGameObjectMgr::AllocateObjectId: no free object id below ", kMaxObjectId + 1);
        return -1;
    }
    mIdInUse[count] = 1;
    return count;
}

// The two tables are measured separately because AllocateObjectId lengthens the id flags alone.
// For id 40 and a table of 32, the size becomes 41 and entries 32 to 40 are cleared; existing
// entries keep their values.
bool KvGameObjectMgr::GrowTablesFor(int32_t objectId) {
    if (objectId < 0 || objectId > kMaxObjectId) {
        return false;
    }
    const int32_t objects = mObjects.GetCount();
    if (objects <= objectId) {
        if (!mObjects.SetSize(objectId + 1)) {
            return false;
        }
        for (int32_t i = objects; i <= objectId; ++i) {
            mObjects[i] = nullptr;
        }
    }
    const int32_t flags = mIdInUse.GetCount();
    if (flags <= objectId) {
        if (!mIdInUse.SetSize(objectId + 1)) {
            return false;
        }
        for (int32_t i = flags; i <= objectId; ++i) {
            mIdInUse[i] = 0;
        }
    }
    return true;
}

// Builds the object before touching the tables, so a class that yields no game object leaves any
// current holder of the id in place. The record keeps the reference that came from the factory;
// the returned pointer is borrowed and lasts as long as the record does.
KvGameObject* KvGameObjectMgr::CreateObjectRecord(uint16_t classId, int32_t objectId, int8_t owner) {
    if (objectId < 0 || objectId > kMaxObjectId || !gKvObjectFactory) {
        return nullptr;
    }
    KvObject* made = gKvObjectFactory->Create(classId);
    // A null from the factory also casts to null, so one test covers both a failed creation and an
    // object of the wrong kind.
    auto* object = dynamic_cast<KvGameObject*>(made);
    if (!object) {
        // A class id of some other kind of object (a typed value, a message) is no game object.
        if (made) {
            made->RemoveRef();
        }
        return nullptr;
    }
    if (!GrowTablesFor(objectId)) {
        object->RemoveRef();
        return nullptr;
    }
    if (Record(objectId)) {
        // Whoever asks for an occupied id has already logged it; the old object must not linger
        // with its handlers registered under the id the new one takes.
        mObjects[objectId]->mMarked = 1;
        DeleteObjectIfMarked(objectId);
    }
    GameObjectRec* record = ObjectRecordPool().Get();
    record->mTracking = 0;
    record->mLive = 1;
    record->mSaved = 1;
    record->mMarked = 0;
    record->mObject = object;
    record->mSnapshot = nullptr;
    std::fill(std::begin(record->mUpdateSets), std::end(record->mUpdateSets), 0);
    record->mBorrowedOwner = kNoSlot;
    mObjects[objectId] = record;
    // Ids from messages or saved games did not pass through AllocateObjectId, which would hand
    // them out again without this flag. Releasing an old holder just above has also cleared it.
    mIdInUse[objectId] = 1;
    // A high-water mark: releasing a record does not lower it.
    if (objectId > mHighestObjectId) {
        mHighestObjectId = objectId;
    }
    // The object gets its id before RegisterHandlers, since handlers are filed under that id. Its
    // record is already in the table by then, so a lookup made during registration finds it.
    object->SetId(objectId);
    object->SetOwner(owner);
    object->RegisterHandlers();
    return object;
}

// Expects class id, object id and owner, in that order; a fourth parameter is passed on to the
// object's Initialize. The range and class checks come before the id's current holder is touched,
// so a message refused by them changes nothing.
void KvGameObjectMgr::OnCreateGameObject(KvGameMessage* message) {
    if (message->GetParamCount() < 3) {
        KvLog("KvGameObjectMgr::OnCreateGameObject: creation message with ", message->GetParamCount(),
              " parameters refused");
        return;
    }
    const uint16_t classId = message->GetParam(0)->GetUShort();
    const int32_t objectId = message->GetParam(1)->GetLong();
    const int8_t owner = message->GetParam(2)->GetChar();
    KvObject* data = message->GetParam(3);
    if (objectId < 0 || objectId > kMaxObjectId) {
        KvLog("KvGameObjectMgr::OnCreateGameObject: object id ", objectId, " out of range, class ", classId,
              " not created");
        return;
    }
    if (!gKvObjectFactory || !gKvObjectFactory->IsRegistered(classId)) {
        KvLog("KvGameObjectMgr::OnCreateGameObject: no creator for class ", classId, ", object id ", objectId,
              " not created");
        return;
    }
    // A holder already marked is released early. Its deletion request may still be queued, but
    // Update then finds the new, unmarked record under the id and leaves it alone. An unmarked
    // holder is logged here and replaced inside CreateObjectRecord.
    if (GameObjectRec* existing = Record(objectId)) {
        if (existing->mMarked) {
            DeleteObjectIfMarked(objectId);
        } else {
            KvLog("Overwriting game object not marked for deletion.");
        }
    }
    KvGameObject* object = CreateObjectRecord(classId, objectId, owner);
    if (!object) {
        KvLog("KvGameObjectMgr::OnCreateGameObject: class ", classId, " makes no game object, object id ",
              objectId, " not created");
        return;
    }
    object->Initialize(data);

    KvGameMessage* created = KvGameMessage::Create(kMsgID_GameObjectCreated);
    // Takes a reference on the object for the message that carries it, so the object can outlive
    // its record while the message is in transit.
    if (object->AddRef()) {
        created->AddParam(object);
    }
    created->AddLong(objectId);
    created->SetRecipient(KvLocalPlayerSlot());
    PostObjectMgrMessage(created);
}

void KvGameObjectMgr::ReleaseRecord(int32_t objectId) {
    GameObjectRec* record = Record(objectId);
    if (!record) {
        return;
    }
    // The entry goes first, so that whatever the object does on its way out finds no record.
    mObjects[objectId] = nullptr;
    if (objectId < mIdInUse.GetCount()) {
        mIdInUse[objectId] = 0;
    }
    // The pointers move to locals because the record belongs to the pool again after GiveBack and
    // may be reused while the object is being taken down.
    KvGameObject* object = record->mObject;
    KvGameObjectState* snapshot = record->mSnapshot;
    record->mObject = nullptr;
    record->mSnapshot = nullptr;
    record->mTracking = 0;
    record->mLive = 0;
    record->mSaved = 0;
    record->mMarked = 0;
    std::fill(std::begin(record->mUpdateSets), std::end(record->mUpdateSets), 0);
    record->mBorrowedOwner = kNoSlot;
    ObjectRecordPool().GiveBack(record);
    if (object) {
        // Comes before RemoveRef, which may destroy the object. The object still needs its id here
        // to find its handler entries.
        object->UnregisterHandlers();
        object->RemoveRef();
    }
    if (snapshot) {
        snapshot->RemoveRef();
    }
}

// Does nothing for an unmarked or absent record, so stale and repeated requests are harmless to
// whatever holds the id now.
void KvGameObjectMgr::DeleteObjectIfMarked(int32_t objectId) {
    const GameObjectRec* record = Record(objectId);
    if (record && record->mMarked) {
        ReleaseRecord(objectId);
    }
}

void KvGameObjectMgr::DeleteAllObjects() {
    for (int32_t i = LastIndex(); i >= 0; --i) {
        ReleaseRecord(i);
    }
}

void KvGameObjectMgr::Update() {
    // Deletions come before the state updates, so those run over the objects that remain. The id
    // is looked up again here because the object may have been released or replaced since the
    // request was queued.
    while (KvGameMessage* message = mDeletionQueue.TakeFirst()) {
        if (message->GetId() == kMsgID_DeleteGameObject) {
            DeleteObjectIfMarked(message->GetObjectIdParam());
        }
        message->RemoveRef();
    }
    if (mReplicating && KvIsInMission()) {
        SendStateUpdates();
    }
}

// Any flag other than 0 makes this a no-op. Handler lists are kept, unlike in Terminate.
void KvGameObjectMgr::Reset(uint8_t flag) {
    if (flag) {
        return;
    }
    mReplicating = 0;
    DeleteAllObjects();
    mDeletionQueue.Clear();
}

void KvGameObjectMgr::Terminate() {
    mReplicating = 0;
    DeleteAllObjects();
    mDeletionQueue.Clear();
    // Runs after the objects have gone and unregistered themselves, so what it finds and logs are
    // real leftovers. In the opposite order it would report the handlers of each living object.
    ClearGameObjectMessageHandlers();
    KvManager::Terminate();
}

void KvGameObjectMgr::OnGameStateChanged(KvGameMessage* message) {
    const KvObject* next = message->GetParam(0);
    const KvObject* previous = message->GetParam(1);
    // Compares the top byte of each state value: 0x06000002 >> 24 is 6. Only a change from 6 to 3
    // shuts the manager down; a missing parameter or any other pair is ignored.
    if (next && previous && (next->GetULong() >> 24) == 3 && (previous->GetULong() >> 24) == 6) {
        Terminate();
    }
}

void KvGameObjectMgr::ProcessMessage(KvGameMessage* message) {
    // Read up front for all cases, but it has no meaning for kMsgID_SetReplication, whose first
    // parameter is a flag, and kMsgID_BroadcastFullState does not use it.
    const int32_t objectId = message->GetObjectIdParam();
    switch (message->GetId()) {
    case kMsgID_DeleteGameObject: {
        if (!IsObjectActive(objectId)) {
            KvLog(
                "KvGameObjectMgr::ProcessMessage( kMsgID_DeleteGameObject )  Attempted invalid deletion id ",
                objectId);
            return;
        }
        // Marking at once makes a second request for the same object fail the check above, so it
        // is logged and not queued again.
        mObjects[objectId]->mMarked = 1;
        if (!mDeletionQueue.Enqueue(message)) {
            // The message waits in another queue already: queue a copy of the request instead.
            KvGameMessage* copy = KvGameMessage::Create(kMsgID_DeleteGameObject);
            copy->AddLong(objectId);
            mDeletionQueue.Enqueue(copy);
            // Drops the reference from Create; the queue holds its own, which Update releases
            // after taking the message out.
            copy->RemoveRef();
        }
        return;
    }
    case kMsgID_SetGameObjectOwner:
        if (message->GetParamCount() >= 2) {
            SetObjectOwner(objectId, message->GetParam(1)->GetChar());
        }
        return;
    case kMsgID_SetReplication:
        if (message->GetParamCount() >= 1) {
            UpdateReplicationTargets(message->GetParam(0)->GetBool());
        }
        return;
    case kMsgID_BroadcastFullState:
        BroadcastFullState();
        return;
    case kMsgID_DeleteGameObjectNow:
        // An object already marked by an earlier kMsgID_DeleteGameObject is not active, so it is
        // left for Update to remove.
        if (IsObjectActive(objectId)) {
            mObjects[objectId]->mMarked = 1;
            DeleteObjectIfMarked(objectId);
        }
        return;
    default:
        return;
    }
}

void KvGameObjectMgr::ForwardToAllObjects(KvGameMessage* message) {
    // The mark can lie beyond the table, since Read raises it from the saved value: with a mark of
    // 500 and 41 entries the walk starts at 40. Each record is looked up afresh because an object
    // may delete others while it handles the message, and the reference keeps the current one
    // alive through its own call.
    for (int32_t i = std::min(mHighestObjectId, LastIndex()); i >= 0; --i) {
        GameObjectRec* record = Record(i);
        KvGameObject* object = record ? record->mObject : nullptr;
        if (!object || !object->AddRef()) {
            continue;
        }
        object->ProcessMessage(message);
        object->RemoveRef();
    }
}

// ---- Per-object handlers ----

void KvGameObjectMgr::ReleaseHandler(HandlerRec* record) {
    // Deleting a handler while a routed call is running could destroy the very one being invoked,
    // so it waits in mDoomedHandlers. The record itself returns to the pool at once, and the
    // caller must drop its list entry. Handlers that are not owned are merely forgotten.
    if (record->mOwned && record->mHandler) {
        if (mRouteDepth > 0) {
            mDoomedHandlers.push_back(record->mHandler);
        } else {
            delete record->mHandler;
        }
    }
    record->mHandler = nullptr;
    record->mOwned = 0;
    ObjectHandlerPool().GiveBack(record);
}

// The quiet counterpart of ClearGameObjectMessageHandlers: leftovers are released without a log
// line. The outer table keeps its size.
void KvGameObjectMgr::FreeHandlerLists() {
    for (std::unique_ptr<KvArray<HandlerRec*>>& list : mHandlerLists) {
        if (!list) {
            continue;
        }
        for (HandlerRec* record : *list) {
            if (record) {
                ReleaseHandler(record);
            }
        }
        list.reset();
    }
}

void KvGameObjectMgr::RegisterObjectHandler(uint16_t messageId, int32_t objectId,
                                            IKvGameObjectMessageHandler* handler, uint8_t owned) {
    if (!handler) {
        return;
    }
    if (messageId >= mHandlerLists.size() || objectId < 0 || objectId > kMaxObjectId) {
        KvLog("KvGameObjectMgr::RegisterObjectHandler: refused message id ", messageId,
              " for game object id ", objectId);
        if (owned) {
            delete handler;
        }
        return;
    }
    // One router per message id is enough, as it finds the object itself, so it is added with the
    // first handler for that id. Without a message manager the flag stays 0 and a later
    // registration tries again.
    if (!mRouterRegistered[messageId] && gKvGameMessageMgr) {
        gKvGameMessageMgr->RegisterProcessor(
            messageId, new KvGameMessageHandler<Router>(&mRouter, &Router::Route), 0, 1);
        mRouterRegistered[messageId] = 1;
    }
    // Sized for the highest known object, not just this one, to save regrowing for each
    // registration. With a mark of 40, registering id 12 in a new list gives max(32, 41) = 41
    // entries.
    const int32_t needed = std::max(mHighestObjectId, objectId) + 1;
    std::unique_ptr<KvArray<HandlerRec*>>& list = mHandlerLists[messageId];
    if (!list) {
        const int32_t size = std::max(32, needed);
        list = std::make_unique<KvArray<HandlerRec*>>(size);
        list->SetSize(size);
        for (HandlerRec*& entry : *list) {
            entry = nullptr;
        }
    } else if (list->GetCount() < needed) {
        const int32_t old = list->GetCount();
        list->SetSize(needed);
        for (int32_t i = old; i < needed; ++i) {
            (*list)[i] = nullptr;
        }
    }
    if (list->GetCount() <= objectId) {
        if (owned) {
            delete handler;
        }
        return;
    }
    // An object has one handler per message id: registering again ends the previous registration,
    // and deletes its handler if that was owned.
    if (HandlerRec* previous = (*list)[objectId]) {
        ReleaseHandler(previous);
    }
    HandlerRec* record = ObjectHandlerPool().Get();
    record->mHandler = handler;
    record->mOwned = owned;
    (*list)[objectId] = record;
}

void KvGameObjectMgr::UnregisterObjectHandler(uint16_t messageId, int32_t objectId) {
    if (messageId >= mHandlerLists.size() || !mHandlerLists[messageId]) {
        return;
    }
    KvArray<HandlerRec*>& list = *mHandlerLists[messageId];
    if (objectId < 0 || objectId >= list.GetCount() || !list[objectId]) {
        return;
    }
    HandlerRec* record = list[objectId];
    // The entry is cleared before its record goes back to the pool, so the list never points at a
    // recycled one. The list itself stays, even when empty.
    list[objectId] = nullptr;
    ReleaseHandler(record);
}

void KvGameObjectMgr::HandleGameObjectMessage(KvGameMessage* message) {
    const int32_t objectId = message->GetObjectIdParam();
    const uint16_t messageId = message->GetId();
    const KvArray<HandlerRec*>* list =
        messageId < mHandlerLists.size() ? mHandlerLists[messageId].get() : nullptr;
    if (!list) {
        KvLog("KvGameObjectMgr::HandleGameObjectMessage() unregistered message id: ", messageId,
              " sent to game object id: ", objectId);
        return;
    }
    const HandlerRec* record = objectId >= 0 && objectId < list->GetCount() ? (*list)[objectId] : nullptr;
    if (!record || !record->mHandler) {
        KvLog("KvGameObjectMgr::HandleGameObjectMessage()  Message ", messageId,
              " received for invalid game object id: ", objectId);
        return;
    }
    // The handler may delete its own object (message 76) or unregister itself: both outlive the
    // call.
    KvGameObject* object = GetObject(objectId);
    // The object may be null, since a handler can be registered under an id without a record; the
    // call is then made without a reference.
    const bool held = object && object->AddRef();
    // Counts nested routes. If a handler sends a message that is routed at depth 2 and a handler
    // is unregistered there, it survives until the outer call has brought the depth back to 0.
    ++mRouteDepth;
    record->mHandler->Invoke(message);
    --mRouteDepth;
    if (held) {
        object->RemoveRef();
    }
    if (mRouteDepth == 0 && !mDoomedHandlers.empty()) {
        std::vector<IKvGameObjectMessageHandler*> doomed;
        // Swapped into a local list first, so that a handler destructor that unregisters others
        // cannot change the vector being walked.
        doomed.swap(mDoomedHandlers);
        for (IKvGameObjectMessageHandler* handler : doomed) {
            delete handler;
        }
    }
}

// Logs each registration still present, then drops the lists. mRouterRegistered is left as it is,
// so a later registration for the same message id does not add a second router.
void KvGameObjectMgr::ClearGameObjectMessageHandlers() {
    for (int32_t id = static_cast<int32_t>(mHandlerLists.size()) - 1; id >= 0; --id) {
        std::unique_ptr<KvArray<HandlerRec*>>& list = mHandlerLists[id];
        if (!list) {
            continue;
        }
        for (int32_t i = list->GetCount() - 1; i >= 0; --i) {
            if (HandlerRec* record = (*list)[i]) {
                KvLog("KvGameObjectMgr::ClearGameObjectMessageHandlers()  did not clean up game object id: ",
                      i);
                (*list)[i] = nullptr;
                ReleaseHandler(record);
            }
        }
        list.reset();
    }
}

// ---- The save section ----

void KvGameObjectMgr::Write(KvBinaryWriter& out) const {
    // The layout is the highest id, the entry count, then for each entry its id, its class id and
    // the object's own body. The counting pass and the writing pass must use the same condition,
    // or the count would disagree with the entries and Read would lose its place.
    out.WriteI32(mHighestObjectId);
    int32_t count = 0;
    for (const GameObjectRec* record : mObjects) {
        if (record && record->mLive && record->mSaved && record->mObject) {
            ++count;
        }
    }
    out.WriteI32(count);
    for (int32_t i = 0; i < mObjects.GetCount(); ++i) {
        const GameObjectRec* record = mObjects[i];
        if (record && record->mLive && record->mSaved && record->mObject) {
            out.WriteI32(i);
            out.WriteU16(record->mObject->GetClassId());
            record->mObject->Write(out);
        }
    }
}

namespace {

// An object that cannot be restored has logged why and throws; the section is then refused like
// a damaged one, so nothing half-read stays and the load fails instead of the game.
void ReadObjectRecord(KvGameObject& object, KvBinaryReader& in) {
    try {
        object.Read(in);
    } catch (const KvFileException&) {
        in.SetFailed();
    }
}

} // namespace

void KvGameObjectMgr::Read(KvBinaryReader& in) {
    // Each entry is at least its object id, its class id and the id again in its body.
    constexpr size_t kMinEntryBytes = 10;
    const int32_t highest = in.ReadI32();
    const int32_t count = in.ReadI32();
    // A highest id of -1 is valid: it is the value of a manager that has not held an object. The
    // count may reach 65536, one for each id from 0 to 65535.
    if (!in.Ok() || highest < -1 || highest > kMaxObjectId || count < 0 ||
        !in.CheckCount(static_cast<uint64_t>(count), kMinEntryBytes, uint64_t{kMaxObjectId} + 1)) {
        in.ReportDamage("game objects");
        return;
    }
    // A damaged section takes nothing: the objects it made go again and the ones it read into
    // get back what they held, so no half-read object or half a section is left behind.
    std::vector<int32_t> created;
    std::vector<std::pair<int32_t, std::vector<uint8_t>>> before;
    bool damaged = false;
    for (int32_t n = 0; n < count && !damaged; ++n) {
        const int32_t objectId = in.ReadI32();
        const uint16_t classId = in.ReadU16();
        if (!in.Ok() || objectId < 0 || objectId > kMaxObjectId) {
            in.ReportDamage("game objects");
            damaged = true;
            break;
        }
        // The object's present state is written to memory before it is overwritten, as the only
        // way back if a later entry is damaged. An id that occurs twice in the section also lands
        // here the second time, even if this read created the object.
        if (KvGameObject* existing = GetObject(objectId)) {
            KvBinaryWriter held;
            existing->Write(held);
            before.emplace_back(objectId, held.Bytes());
            ReadObjectRecord(*existing, in);
            if (!in.Ok() || existing->GetId() != objectId) {
                in.ReportDamage("game objects");
                damaged = true;
            }
            continue;
        }
        // Initialize is not called on this path; the object takes its state from the body read
        // next.
        KvGameObject* object = CreateObjectRecord(classId, objectId, 0);
        if (!object) {
            KvLog("KvGameObjectMgr: Could not create object ", objectId, " with class ", classId);
            in.SetFailed();
            damaged = true;
            break;
        }
        created.push_back(objectId);
        ReadObjectRecord(*object, in);
        // The body repeats the id, so a mismatch with the entry's own id shows that the reader has
        // lost its place even when no read failed.
        if (!in.Ok() || object->GetId() != objectId) {
            in.ReportDamage("game objects");
            damaged = true;
        }
    }
    if (damaged) {
        for (int32_t objectId : created) {
            mObjects[objectId]->mMarked = 1;
            DeleteObjectIfMarked(objectId);
        }
        // Runs backwards so the oldest copy is applied last. If an object was read into twice, its
        // copies are the original state and the state after the first entry; restoring the second
        // and then the first ends at the original. Objects created by this read are already gone,
        // so the lookup skips their copies.
        for (auto it = before.rbegin(); it != before.rend(); ++it) {
            KvBinaryReader held(it->second.data(), it->second.size(), in.Source());
            if (KvGameObject* existing = GetObject(it->first)) {
                // What it held may itself be past restoring (it stood where no state reads back):
                // it keeps what it has, and the load fails as it would anyway.
                ReadObjectRecord(*existing, held);
                // The failed read may have changed the object's id, which must match its place in
                // the table.
                existing->SetId(it->first);
            }
        }
        return;
    }
    mHighestObjectId = std::max(mHighestObjectId, highest);
    // Announced only after the whole section has been accepted, so nobody hears of an object that
    // is then taken back. Objects that existed before the read are not announced again.
    for (int32_t objectId : created) {
        KvGameObject* object = GetObject(objectId);
        KvGameMessage* message = KvGameMessage::Create(kMsgID_GameObjectCreated);
        if (object && object->AddRef()) {
            message->AddParam(object);
        }
        message->AddLong(objectId);
        message->SetRecipient(KvLocalPlayerSlot());
        PostObjectMgrMessage(message);
    }
}
