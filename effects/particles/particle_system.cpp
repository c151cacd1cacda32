#include "effects/particles/particle_system.h"

#include "foundation/diagnostics/log_stream.h"
#include "foundation/streams/binary_reader.h"
#include "foundation/streams/binary_writer.h"

ParticleSystem::ParticleSystem() {
    mTypeCode = kTypeCode;
}

bool ParticleSystem::Read(KvBinaryReader& in) {
    const size_t at = in.Position();
    const bool placed = KvTransformObject::Read(in);
    // The stream's type code is not the stream's to choose: the object is a particle system,
    // and the nodes that hold it find it, and write it, by that code.
    mTypeCode = kTypeCode;
    if (!placed || !mController.Read(in) || !in.Ok()) {
        KvLog("ParticleSystem::Read: damaged particle system in ", in.Source(), " at offset ", at);
        in.SetFailed();
        return false;
    }
    return true;
}

bool ParticleSystem::Write(KvBinaryWriter& out) const {
    KvTransformObject::Write(out);
    mController.Write(out);
    return true;
}

void ParticleSystem::CopyFrom(const ParticleSystem& source) {
    KvTransformObject::CopyFrom(source);
    mController.CopyFrom(source.mController);
}

std::unique_ptr<KvTransformObject> ParticleSystem::ReadRecord(KvBinaryReader& in, uint32_t listVersion,
                                                              uint32_t recordVersion) {
    // The stream form names its own version.
    (void)listVersion, (void)recordVersion;
    return ReadNodeChild(in);
}

std::unique_ptr<KvTransformObject> ParticleSystem::ReadNodeChild(KvBinaryReader& in) {
    auto system = std::make_unique<ParticleSystem>();
    if (!system->Read(in)) {
        return nullptr;
    }
    return system;
}
