#pragma once

class KvGameMessage;

// A handler that one game object registers for one message id with the object manager, which
// routes the messages of that id to it by the object id in their first parameter.
class IKvGameObjectMessageHandler {
public:
    virtual void Invoke(KvGameMessage* message) = 0;
    virtual ~IKvGameObjectMessageHandler() = default;
};

// Binds a member function of the game-object class T.
template <typename T> class KvGameObjectMessageHandler final : public IKvGameObjectMessageHandler {
public:
    using Function = void (T::*)(KvGameMessage*);

    KvGameObjectMessageHandler(T* target, Function function) : mTarget(target), mFunction(function) {}

    void Invoke(KvGameMessage* message) override { (mTarget->*mFunction)(message); }

private:
    T* mTarget;
    Function mFunction;
};
