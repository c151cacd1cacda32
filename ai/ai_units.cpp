#include "ai/ai_units.h"

#include "foundation/streams/binary_reader.h"
#include "foundation/streams/binary_writer.h"

// ---- AIVehicle ----

void AIVehicle::Load(KvBinaryReader& in) {
    AIObject::Load(in);
    if (mKind5) {
        // The variant's own record begins with the common part once more; the second copy is
        // the one kept.
        mBehaviors->Clear();
        AIObject::Load(in);
    }
    LoadOwn(in);
}

void AIVehicle::Save(KvBinaryWriter& out) const {
    AIObject::Save(out);
    if (mKind5) {
        AIObject::Save(out);
    }
    SaveOwn(out);
}

void AIVehicle::LoadOwn(KvBinaryReader& in) {
    mCompanyIndex = in.ReadI32();
    mObjectId = static_cast<int32_t>(in.ReadU32());
}

void AIVehicle::SaveOwn(KvBinaryWriter& out) const {
    out.WriteI32(mCompanyIndex);
    out.WriteU32(static_cast<uint32_t>(mObjectId));
}

void AIVehicle::Update() {
    if (!AIIsEnabled()) {
        return;
    }
    ++mUpdateCount;
    mBehaviors->UpdateVehicle(this);
}

void AIVehicle::PreUpdate() {
    if (AIIsEnabled()) {
        ++mPreUpdateCount;
    }
}
