#pragma once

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

// How the message manager reaches a handler's member function: a plain function given the
// target and the member function pointer it keeps beside them. Dispatch then reads only its
// own record and makes one call through a pointer before the member function's own, where a
// virtual Invoke would cost a load of the handler's table and a second call.
struct KvHandlerCall {
    using Thunk = void (*)(const KvHandlerCall& call, KvGameMessage* message);

    void Run(KvGameMessage* message) const { mThunk(*this, message); }

    Thunk mThunk = nullptr;
    void* mTarget = nullptr;
    // A member function pointer of the target's class, as bytes.
    alignas(void*) unsigned char mFunction[2 * sizeof(void*)] = {};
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
        call.mThunk = &CallInvoke;
        call.mTarget = this;
        return call;
    }

private:
    static void CallInvoke(const KvHandlerCall& call, KvGameMessage* message) {
        static_cast<IKvGameMessageHandler*>(call.mTarget)->Invoke(message);
    }
};

// Binds a member function of T. A virtual member function is called through T's virtual table,
// so a derived class's override is the one that runs.
template <typename T> class KvGameMessageHandler final : public IKvGameMessageHandler {
public:
    using Function = void (T::*)(KvGameMessage*);
    static_assert(sizeof(Function) <= sizeof(KvHandlerCall::mFunction), "member function pointer too wide");

    // Takes the target's identity now, while the object is whole: unregistering may happen
    // from a destructor, when its dynamic type is no longer the one it was registered as.
    KvGameMessageHandler(T* target, Function function)
        : mTarget(target), mFunction(function), mIdentity(KvHandlerIdentity(target)) {}

    void Invoke(KvGameMessage* message) override { (mTarget->*mFunction)(message); }
    bool IsBoundTo(const void* object) const override { return object == mIdentity; }
    const void* GetObject() const override { return mIdentity; }
    KvHandlerCall GetCall() override {
        KvHandlerCall call;
        call.mThunk = &Call;
        call.mTarget = mTarget;
        std::memcpy(call.mFunction, &mFunction, sizeof(Function));
        return call;
    }

private:
    static void Call(const KvHandlerCall& call, KvGameMessage* message) {
        Function function;
        std::memcpy(&function, call.mFunction, sizeof(Function));
        (static_cast<T*>(call.mTarget)->*function)(message);
    }

    T* mTarget;
    Function mFunction;
    const void* mIdentity;
};
