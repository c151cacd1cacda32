#pragma once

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

// A registered receiver of one message id.
class IKvGameMessageHandler {
public:
    virtual void Invoke(KvGameMessage* message) = 0;
    virtual bool IsBoundTo(const void* object) const = 0;
    virtual ~IKvGameMessageHandler() = default;
    virtual const void* GetObject() const = 0;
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

private:
    T* mTarget;
    Function mFunction;
    const void* mIdentity;
};
