#pragma once

#include <string>

#include "framework/objects/object_factory.h"

class KvObject;

// The value an object read from a stream holds, as text: its class id and written body, except
// that a KvStr shows its text, and a message its id, time, recipients and parameters. A KvStr
// read into a pooled record keeps the larger buffer the record had, and its stored form carries
// the buffer's capacity, so the same text can be written with more slack: round trips through
// pooled values compare these descriptions, not the bytes.
std::string FzDescribeValue(const KvObject* object);

// The object factory a target reads through: it makes game messages, takes the target's own
// creators, and is the global one until the end of its scope.
class FzObjectFactory {
public:
    FzObjectFactory();
    ~FzObjectFactory();
    FzObjectFactory(const FzObjectFactory&) = delete;
    FzObjectFactory& operator=(const FzObjectFactory&) = delete;

    void Register(uint16_t classId, KvObjectFactory::Creator creator) { mFactory.Register(classId, creator); }
    KvObjectFactory& Get() { return mFactory; }

private:
    KvObjectFactory mFactory;
    KvObjectFactory* mOld;
};
