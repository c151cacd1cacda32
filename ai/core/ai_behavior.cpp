/*
 * Runs a unit's behaviours as an ordered list whose nodes are the behaviours themselves, and saves
 * and loads that list. An update goes to the top behaviour; a generic container passes it to its
 * own sub-stack, and the stack that made the call then applies the done flag and the pushed
 * follow-up. Saving and loading recurse through sub-stack and next link, with two static counters
 * bounding how deep and how much one load may read. Those counters and the pool pointer are shared
 * by all stacks without a lock, so loads must not overlap on two threads.
 */
#include "ai/core/ai_behavior.h"

#include "ai/core/oru_ai_mgr.h"
#include "ai/soldier/ai_soldier.h"
#include "ai/team/ai_fire_team.h"
#include "animation/human/human_motion.h"

#include "foundation/diagnostics/log_stream.h"
#include "foundation/streams/binary_reader.h"
#include "foundation/streams/binary_writer.h"
#include "framework/objects/clock.h"
#include "framework/objects/object_factory.h"
#include "objects/human/sim_human.h"
#include "world/paths/path_queries.h"
#include "world/scene/sim_scene.h"

namespace {

// Borrowed, not owned: SetPool only stores the pointer, and nothing here deletes the pool.
KvMemoryPool<AIBehaviorStack>* sStackPool = nullptr;

// Links followed to find a loaded stack's bottom.
constexpr int32_t kMaxBottomLinks = 10000;
// Chains and sub-stacks are read by recursion, one level per behaviour: a damaged or hostile save
// must not take the reader deeper than the process stack allows.
constexpr int32_t kMaxReadDepth = 1000;
// Raised around each object read and lowered after it, so zero tells Load and AIBehavior::Read
// that no chain read is under way.
int32_t sReadDepth = 0;
// Behaviours one top-level load may bring in, however flat the chain.
constexpr int32_t kMaxReadLinks = 10000;
// Counts references, null ones included. A flat chain of n plain behaviours costs 2n + 1: one for
// each behaviour, one for each empty sub-stack and one for the null that ends the chain.
int32_t sReadLinks = 0;

// The next object reference of a chain, which must be a behaviour.
AIBehavior* AIReadBehaviorReference(KvBinaryReader& in) {
    if (!gKvObjectFactory) {
        // Class id zero is the null reference and needs no factory, so only a real object fails
        // the reader here.
        if (in.ReadU16() != 0) {
            in.ReportDamage("AIBehavior (no class factory)");
            in.SetFailed();
        }
        return nullptr;
    }
    // Checked before the id is read, so even a null reference is refused at this depth: the 999th
    // behaviour of a chain can still read its empty links, the 1000th cannot.
    if (sReadDepth >= kMaxReadDepth) {
        in.ReportDamage("AIBehavior (nested too deep)");
        in.SetFailed();
        return nullptr;
    }
    if (sReadLinks >= kMaxReadLinks) {
        in.ReportDamage("AIBehavior (chain too long)");
        in.SetFailed();
        return nullptr;
    }
    ++sReadLinks;
    ++sReadDepth;
    KvObject* object = gKvObjectFactory->ReadObject(in);
    --sReadDepth;
    // Whether this null was a proper end of the chain is judged by AIBehavior::Read, which asks
    // the reader's Ok().
    if (!object) {
        return nullptr;
    }
    auto* behavior = dynamic_cast<AIBehavior*>(object);
    if (!behavior) {
        KvLog("AIBehaviorStack: class ", static_cast<int32_t>(object->GetClassId()),
              " in a behaviour chain is no behaviour");
        // The log line above still reads the object's class id, so it has to run before the
        // reference is dropped.
        object->RemoveRef();
        in.ReportDamage("AIBehavior");
        in.SetFailed();
    }
    return behavior;
}

void AIWriteBehaviorReference(const AIBehavior* behavior, KvBinaryWriter& out) {
    if (!behavior) {
        out.WriteU16(0);
        return;
    }
    out.WriteU16(behavior->GetClassId());
    behavior->Write(out);
}

// A behaviour whose read failed after the rest of its chain came in gives that rest up too: the
// chain is owned by no stack yet.
void AIDropChain(AIBehavior*& first) {
    AIBehavior* behavior = first;
    first = nullptr;
    while (behavior) {
        // Fetched before Release, which may delete the behaviour or hand it back to its pool.
        AIBehavior* next = behavior->mNext;
        behavior->mNext = nullptr;
        behavior->mPrev = nullptr;
        behavior->Release();
        behavior = next;
    }
}

} // namespace

// ---- AIBehaviorStack ----

AIBehaviorStack* AIBehaviorStack::Take() {
    if (!sStackPool) {
        return new AIBehaviorStack();
    }
    AIBehaviorStack* stack = sStackPool->Get();
    // Kept in the record so that GiveBack returns it to this pool even if SetPool has named
    // another since.
    stack->mPool = sStackPool;
    return stack;
}

void AIBehaviorStack::GiveBack(AIBehaviorStack* stack) {
    if (!stack) {
        return;
    }
    // Releases the behaviours before the record goes back, so that a later Take does not inherit
    // them.
    stack->Clear();
    if (KvMemoryPool<AIBehaviorStack>* pool = stack->mPool) {
        pool->GiveBack(stack);
    } else {
        delete stack;
    }
}

void AIBehaviorStack::SetPool(KvMemoryPool<AIBehaviorStack>* pool) {
    sStackPool = pool;
}

KvMemoryPool<AIBehaviorStack>* AIBehaviorStack::GetPool() {
    return sStackPool;
}

// Releases what this stack held, then takes the other's list whole; the nodes hold no pointer to
// their stack, so none needs changing. The source must end up empty, or both destructors would
// release the same behaviours.
AIBehaviorStack& AIBehaviorStack::operator=(AIBehaviorStack&& other) noexcept {
    if (this != &other) {
        Clear();
        mTop = other.mTop;
        mBottom = other.mBottom;
        mPool = other.mPool;
        mNextFree = other.mNextFree;
        other.mTop = other.mBottom = nullptr;
        other.mNextFree = nullptr;
    }
    return *this;
}

// The behaviour must come unlinked, as its own mPrev is not cleared here. With a container on top
// it goes above the container, not into it.
void AIBehaviorStack::PushFront(AIBehavior* behavior) {
    if (!behavior) {
        return;
    }
    if (!mTop) {
        mTop = mBottom = behavior;
        return;
    }
    mTop->mPrev = behavior;
    behavior->mNext = mTop;
    mTop = behavior;
}

void AIBehaviorStack::PushBack(AIBehavior* behavior) {
    if (!behavior) {
        return;
    }
    if (!mBottom) {
        mTop = mBottom = behavior;
        return;
    }
    mBottom->mNext = behavior;
    behavior->mPrev = mBottom;
    mBottom = behavior;
}

void AIBehaviorStack::Pop() {
    if (!mTop) {
        return;
    }
    // A container gives up one child at a time. With a container of Flee and Delay on top, the
    // first Pop releases Flee and returns; the second releases Delay, finds the sub-stack empty
    // and goes on to release the container as well.
    if (mTop->mType == 0 && mTop->mChildren && mTop->mChildren->mTop) {
        mTop->mChildren->Pop();
        if (mTop->mChildren->mTop) {
            return;
        }
    }
    AIBehavior* old = mTop;
    AIBehavior* next = old->mNext;
    if (old == mBottom) {
        mBottom = nullptr;
    }
    old->mNext = nullptr;
    old->mPrev = nullptr;
    old->Release();
    mTop = next;
    if (mTop) {
        mTop->mPrev = nullptr;
    }
}

void AIBehaviorStack::PopBack() {
    if (!mBottom) {
        return;
    }
    // The same descent as in Pop, from the other end: the bottom container loses its last child,
    // and goes too once it holds nothing.
    if (mBottom->mType == 0 && mBottom->mChildren && mBottom->mChildren->mTop) {
        mBottom->mChildren->PopBack();
        if (mBottom->mChildren->mTop) {
            return;
        }
    }
    AIBehavior* old = mBottom;
    if (old == mTop) {
        mTop = mBottom = nullptr;
    } else {
        mBottom = old->mPrev;
        mBottom->mNext = nullptr;
    }
    old->mNext = nullptr;
    old->mPrev = nullptr;
    old->Release();
}

void AIBehaviorStack::RemoveAt(int32_t position) {
    if (position < 1) {
        Pop();
        return;
    }
    // The relinking treats typed positions as neighbours in this list; a container would leave its
    // children linked to behaviours outside it.
    for (const AIBehavior* b = mTop; b; b = b->mNext) {
        if (b->mType == 0) {
            KvLog("AIBehaviorStack: RemoveAt ", position, " on a stack holding a container removes nothing");
            return;
        }
    }
    // For A, B, C and position 1, above is A, at is B and below is C, so A and C are joined. For
    // position 2, below is null and B becomes the bottom. A position past the end finds nothing
    // and changes nothing.
    AIBehavior* at = GetTypedAt(position);
    AIBehavior* above = GetTypedAt(position - 1);
    if (!at || !above) {
        return;
    }
    AIBehavior* below = GetTypedAt(position + 1);
    above->mNext = below;
    if (below) {
        below->mPrev = above;
    }
    if (at == mBottom) {
        mBottom = above;
    }
    at->mNext = nullptr;
    at->mPrev = nullptr;
    at->Release();
}

void AIBehaviorStack::Clear() {
    // Ends because each Pop releases at least one behaviour, though a container may take several
    // calls.
    while (mTop) {
        Pop();
    }
}

namespace {

// Depth first through the containers, counting typed behaviours only.
AIBehavior* AIFindTyped(const AIBehavior* first, int32_t& remaining) {
    for (const AIBehavior* b = first; b; b = b->mNext) {
        if (b->mType != 0) {
            if (remaining == 0) {
                return const_cast<AIBehavior*>(b);
            }
            --remaining;
        } else if (b->mChildren) {
            if (AIBehavior* found = AIFindTyped(b->mChildren->mTop, remaining)) {
                return found;
            }
        }
    }
    return nullptr;
}

} // namespace

AIBehavior* AIBehaviorStack::GetTypedAt(int32_t position) const {
    if (position < 0) {
        return nullptr;
    }
    int32_t remaining = position;
    return AIFindTyped(mTop, remaining);
}

// The behaviour only reports what it wants; the list changes after it returns, so the top is not
// released in the middle of its own update.
template <typename Step> void AIBehaviorStack::RunTop(Step step) {
    if (!mTop) {
        return;
    }
    uint8_t done = 0;
    AIBehavior* push = nullptr;
    step(mTop, &done, &push);
    // Popping comes before pushing: a finished top is replaced by its follow-up, while an
    // unfinished one stays below it and acts again once the follow-up is gone.
    if (done) {
        Pop();
    }
    if (push) {
        PushFront(push);
    }
}

void AIBehaviorStack::UpdateSoldier(AISoldier* soldier) {
    RunTop([soldier](AIBehavior* top, uint8_t* done, AIBehavior** push) {
        top->UpdateSoldier(soldier, done, push);
    });
}

void AIBehaviorStack::UpdateVehicle(AIVehicle* vehicle) {
    RunTop([vehicle](AIBehavior* top, uint8_t* done, AIBehavior** push) {
        top->UpdateVehicle(vehicle, done, push);
    });
}

void AIBehaviorStack::UpdateFireTeam(AIFireTeam* team) {
    RunTop(
        [team](AIBehavior* top, uint8_t* done, AIBehavior** push) { top->UpdateFireTeam(team, done, push); });
}

void AIBehaviorStack::Load(KvBinaryReader& in) {
    // Sub-stacks load through here too: only the outermost load starts a fresh link count.
    if (sReadDepth == 0) {
        sReadLinks = 0;
    }
    // Call this on an empty stack, since the old top is overwritten here without a release.
    mTop = AIReadBehaviorReference(in);
    if (mTop) {
        mTop->mPrev = nullptr;
    }
    mBottom = mTop;
    // The chain comes in through mNext alone, so the bottom has to be found by walking down it.
    for (int32_t links = 0; mBottom && mBottom->mNext && links < kMaxBottomLinks; ++links) {
        mBottom = mBottom->mNext;
    }
}

void AIBehaviorStack::Save(KvBinaryWriter& out) const {
    AIWriteBehaviorReference(mTop, out);
}

// ---- AIBehavior ----

AIBehavior::AIBehavior() : mChildren(AIBehaviorStack::Take()) {}

AIBehavior::AIBehavior(AIBehaviorStack* children)
    : mChildren(children ? children : AIBehaviorStack::Take()) {}

AIBehavior::~AIBehavior() {
    AIBehaviorStack::GiveBack(mChildren);
}

AIBehavior& AIBehavior::operator=(AIBehavior&& other) noexcept {
    if (this != &other) {
        // Swapping leaves each side owning exactly one sub-stack, so each destructor gives back
        // its own.
        AIBehaviorStack* children = mChildren;
        mChildren = other.mChildren;
        other.mChildren = children;
        mType = other.mType;
        mPriority = other.mPriority;
        mNext = other.mNext;
        mPrev = other.mPrev;
        other.mNext = other.mPrev = nullptr;
    }
    return *this;
}

void AIBehavior::Read(KvBinaryReader& in) {
    // Read on its own (a message parameter, not a link of a stack's chain), nothing would own
    // the behaviours linked after it.
    const bool standalone = sReadDepth == 0;
    mChildren->Load(in);
    // Read even when it is dropped below, because its bytes lie ahead of the class's own fields
    // and must be consumed first.
    mNext = in.Ok() ? AIReadBehaviorReference(in) : nullptr;
    if (mNext) {
        mNext->mPrev = this;
    }
    if (!in.Ok() || standalone) {
        AIDropChain(mNext);
    }
}

void AIBehavior::EndRead(KvBinaryReader& in) {
    if (!in.Ok()) {
        AIDropChain(mNext);
    }
}

void AIBehavior::Write(KvBinaryWriter& out) const {
    mChildren->Save(out);
    AIWriteBehaviorReference(mNext, out);
}

void AIBehavior::NotifyChildren() {
    for (AIBehavior* b = mChildren->mTop; b; b = b->mNext) {
        b->Notify();
    }
}

// Neighbours are neither released nor relinked, so the behaviour must already be out of its list,
// as Pop, PopBack and RemoveAt see to before they call Release.
void AIBehavior::Reset() {
    mChildren->Clear();
    mNext = nullptr;
    mPrev = nullptr;
}

void AIBehavior::UpdateFireTeam(AIFireTeam* team, uint8_t* done, AIBehavior** push) {
    (void)push;
    mChildren->UpdateFireTeam(team);
    // Asked after the sub-stack has run, so a container finishes in the same step as its last
    // child, unless that child pushed a follow-up. Otherwise the flag stays at the zero RunTop
    // gave it.
    if (mChildren->IsEmpty()) {
        *done = 1;
    }
}

void AIBehavior::UpdateVehicle(AIVehicle* vehicle, uint8_t* done, AIBehavior** push) {
    (void)push;
    mChildren->UpdateVehicle(vehicle);
    if (mChildren->IsEmpty()) {
        *done = 1;
    }
}

void AIBehavior::UpdateSoldier(AISoldier* soldier, uint8_t* done, AIBehavior** push) {
    (void)push;
    mChildren->UpdateSoldier(soldier);
    if (mChildren->IsEmpty()) {
        *done = 1;
    }
}

int32_t AIBehavior::GetPriority() {
    // Recurses through nested containers and stores the result, so a container that has since run
    // empty still reports the last priority it took from a child.
    if (mType == 0 && mChildren->mTop) {
        mPriority = mChildren->mTop->GetPriority();
    }
    return mPriority;
}
