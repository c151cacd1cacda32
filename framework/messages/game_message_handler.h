#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>

class KvGameMessage;

// The identity under which a handler's target is registered: the address of the whole object,
// so that any base pointer of the same object finds its registrations.
template <typename T> const void* KvHandlerIdentity(const T* object) {
    if constexpr (std::is_polymorphic_v<T>) {
        return dynamic_cast<const void*>(object);
    } else {
        return static_cast<const void*>(object);
    }
}

// How the message manager reaches a handler: one plain function and the object it is given.
// Dispatch then reads only its own record and makes one call, where a virtual Invoke would cost
// a load of the handler's table and a second call.
struct KvHandlerCall {
    using Function = void (*)(void* target, KvGameMessage* message);

    void Run(KvGameMessage* message) const { mFunction(mTarget, message); }

    Function mFunction = nullptr;
    void* mTarget = nullptr;
};

// A registered receiver of one message id.
class IKvGameMessageHandler {
public:
    virtual void Invoke(KvGameMessage* message) = 0;
    virtual bool IsBoundTo(const void* object) const = 0;
    virtual ~IKvGameMessageHandler() = default;
    virtual const void* GetObject() const = 0;
    // Taken once, when the handler is registered. By default the call goes through Invoke.
    virtual KvHandlerCall GetCall() {
        KvHandlerCall call;
        call.mFunction = &CallInvoke;
        call.mTarget = this;
        return call;
    }

private:
    static void CallInvoke(void* handler, KvGameMessage* message) {
        static_cast<IKvGameMessageHandler*>(handler)->Invoke(message);
    }
};

// Binds a member function of T. A virtual member function is called through T's virtual table,
// so a derived class's override is the one that runs.
template <typename T> class KvGameMessageHandler final : public IKvGameMessageHandler {
public:
    using Function = void (T::*)(KvGameMessage*);

    // Takes the target's identity now, while the object is whole: unregistering may happen
    // from a destructor, when its dynamic type is no longer the one it was registered as.
    KvGameMessageHandler(T* target, Function function)
        : mTarget(target), mFunction(function), mIdentity(KvHandlerIdentity(target)) {}

    void Invoke(KvGameMessage* message) override { (mTarget->*mFunction)(message); }
    bool IsBoundTo(const void* object) const override { return object == mIdentity; }
    const void* GetObject() const override { return mIdentity; }
    KvHandlerCall GetCall() override {
        KvHandlerCall call;
        call.mFunction = &CallMember;
        call.mTarget = this;
#if defined(__GXX_ABI_VERSION) && (defined(__x86_64__) || defined(__i386__))
        // On this ABI a member function pointer is the function's address and the adjustment of
        // the object pointer, or an odd offset into the virtual table. A function that is not
        // virtual is then called directly with the adjusted object as its first argument, which
        // is how a member function takes it; a virtual one is looked up at each call, so an
        // object registered from its base's constructor still reaches its own override.
        struct Parts {
            uintptr_t mAddress;
            ptrdiff_t mAdjust;
        };
        static_assert(sizeof(Function) == sizeof(Parts), "unexpected member function pointer");
        Parts parts;
        std::memcpy(&parts, &mFunction, sizeof(parts));
        if ((parts.mAddress & 1) == 0) {
            call.mFunction = reinterpret_cast<KvHandlerCall::Function>(parts.mAddress);
            call.mTarget = reinterpret_cast<char*>(mTarget) + parts.mAdjust;
        }
#endif
        return call;
    }

private:
    static void CallMember(void* handler, KvGameMessage* message) {
        static_cast<KvGameMessageHandler*>(handler)->Invoke(message);
    }

    T* mTarget;
    Function mFunction;
    const void* mIdentity;
};
