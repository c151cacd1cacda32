#pragma once

class KvGameMessage;

// The receiving facet of managers and game objects. A game object uses the two hooks to add
// and drop its own per-object handlers; managers leave them empty.
class KvGameMessageProcessor {
public:
    virtual ~KvGameMessageProcessor() = default;
    virtual void ProcessMessage(KvGameMessage* message) { (void)message; }
    virtual void RegisterHandlers() {}
    virtual void UnregisterHandlers() {}
};
