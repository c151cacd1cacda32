/*
 * Turns class ids into objects through a table of creators indexed by id, and moves objects
 * through streams as an id followed by the body that the object itself reads or writes. ReadObject
 * goes through Create and KvReadObjectBody; a short body and a thrown KvFileException both end in
 * the reader's failed state, which is checked before the object is handed out. Registrations
 * belong after Initialize, because it empties the table first.
 */
#include "framework/objects/object_factory.h"

#include "foundation/files/file_exception.h"
#include "foundation/memory/typed_values.h"
#include "foundation/streams/binary_reader.h"
#include "foundation/streams/binary_writer.h"

KvObjectFactory* gKvObjectFactory = nullptr;

namespace {
template <typename T> KvObject* FactoryMakeTyped() {
    return T::Create();
}
} // namespace

int32_t KvObjectFactory::Initialize() {
    for (Creator& creator : mCreators) {
        creator = nullptr;
    }
    RegisterBuiltIns();
    // The hooks run after the built-ins and a later registration wins, so a derived factory can
    // also replace a built-in creator here.
    RegisterMore();
    RegisterLast();
    return 0;
}

KvObject* KvObjectFactory::Create(uint16_t classId) {
    // The range test comes before the lookup, so 255 is the last id that ever indexes the table.
    if (classId == 0 || classId >= kCreatorCount || !mCreators[classId]) {
        return nullptr;
    }
    return mCreators[classId]();
}

void KvReadObjectBody(KvObject& object, KvBinaryReader& in) {
    try {
        object.Read(in);
    } catch (const KvFileException&) {
        in.SetFailed();
    }
}

KvObject* KvObjectFactory::ReadObject(KvBinaryReader& in) {
    const uint16_t classId = in.ReadU16();
    // Checked before Create, so an id from a stream that ended early is not looked up.
    if (!in.Ok()) {
        return nullptr;
    }
    KvObject* object = Create(classId);
    if (!object) {
        // The reader is still good here, which tells an absent or unknown object apart from a
        // damaged body.
        return nullptr;
    }
    KvReadObjectBody(*object, in);
    if (!in.Ok()) {
        // Gives up the one reference that Create handed over, so a half-read object does not leak.
        object->RemoveRef();
        return nullptr;
    }
    return object;
}

void KvObjectFactory::WriteObject(const KvObject* object, KvBinaryWriter& out) {
    if (!object) {
        out.WriteU16(0);
        return;
    }
    out.WriteU16(object->GetClassId());
    object->Write(out);
}

void KvObjectFactory::Register(uint16_t classId, Creator creator) {
    if (classId == 0 || classId >= kCreatorCount) {
        return;
    }
    mCreators[classId] = creator;
}

bool KvObjectFactory::IsRegistered(uint16_t classId) const {
    return classId != 0 && classId < kCreatorCount && mCreators[classId] != nullptr;
}

KvObjectFactory::~KvObjectFactory() {
    // Another factory may have been installed since; its pointer must survive this one's end.
    if (gKvObjectFactory == this) {
        gKvObjectFactory = nullptr;
    }
}

void KvObjectFactory::RegisterBuiltIns() {
    Register(kClassId_KvBool, FactoryMakeTyped<KvBool>);
    Register(kClassId_KvChar, FactoryMakeTyped<KvChar>);
    Register(kClassId_KvUChar, FactoryMakeTyped<KvUChar>);
    Register(kClassId_KvShort, FactoryMakeTyped<KvShort>);
    Register(kClassId_KvUShort, FactoryMakeTyped<KvUShort>);
    Register(kClassId_KvInt, FactoryMakeTyped<KvInt>);
    Register(kClassId_KvUInt, FactoryMakeTyped<KvUInt>);
    Register(kClassId_KvLong, FactoryMakeTyped<KvLong>);
    Register(kClassId_KvULong, FactoryMakeTyped<KvULong>);
    Register(kClassId_KvInt64, FactoryMakeTyped<KvInt64>);
    Register(kClassId_KvFloat, FactoryMakeTyped<KvFloat>);
    Register(kClassId_KvFloat2, FactoryMakeTyped<KvFloat2>);
    Register(kClassId_KvFloat3, FactoryMakeTyped<KvFloat3>);
    Register(kClassId_KvFloat4, FactoryMakeTyped<KvFloat4>);
    Register(kClassId_KvDouble, FactoryMakeTyped<KvDouble>);
    Register(kClassId_KvStr, FactoryMakeTyped<KvStr>);
    Register(kClassId_KvUIStr, FactoryMakeTyped<KvUIStr>);
    Register(kClassId_KvVoidPtr, FactoryMakeTyped<KvVoidPtr>);
}
