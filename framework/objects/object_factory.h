#pragma once

#include <cstdint>

class KvObject;
class KvBinaryReader;
class KvBinaryWriter;

// Reads an object's body from a stream of outside bytes. An object that cannot be restored has
// logged why and throws; here that marks the reader failed, so the caller drops the object and
// the record like any damaged one instead of the game ending.
void KvReadObjectBody(KvObject& object, KvBinaryReader& in);

// Makes objects from their class id, so that a stream can carry objects whose class its reader
// does not know beforehand: message parameters, saved game objects, network records. Each
// subsystem registers a creator for every class id it owns; ids 1 to 255 can have one.
class KvObjectFactory {
public:
    using Creator = KvObject* (*)();
    static constexpr int32_t kCreatorCount = 256;

    KvObjectFactory() = default;
    KvObjectFactory(const KvObjectFactory&) = delete;
    KvObjectFactory& operator=(const KvObjectFactory&) = delete;
    virtual ~KvObjectFactory();

    // Clears the table and registers the typed values; 0.
    virtual int32_t Initialize();
    // Null for id 0, ids above 255 and ids without a creator; the caller holds the one reference.
    virtual KvObject* Create(uint16_t classId);
    virtual KvObject* ReadObjectFrom(KvBinaryReader& in) { return ReadObject(in); }
    virtual void WriteObjectTo(const KvObject* object, KvBinaryWriter& out) { WriteObject(object, out); }
    // u16 class id, then the body. Null when the id has no creator (only the id is consumed) or
    // when the body is short (the reader is left failed and the object released).
    virtual KvObject* ReadObject(KvBinaryReader& in);
    // A null object is written as class id 0 alone.
    virtual void WriteObject(const KvObject* object, KvBinaryWriter& out);
    // A second registration of an id replaces the first; ids 0 and above 255 are ignored.
    virtual void Register(uint16_t classId, Creator creator);
    virtual bool IsRegistered(uint16_t classId) const;
    virtual void RegisterBuiltIns();

protected:
    // For a derived factory to add its own creators once the built-ins are in.
    virtual void RegisterMore() {}
    virtual void RegisterLast() {}

private:
    Creator mCreators[kCreatorCount] = {};
};

extern KvObjectFactory* gKvObjectFactory;
