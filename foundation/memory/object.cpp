#include "foundation/memory/object.h"

#include <ostream>

#include "foundation/diagnostics/log_stream.h"

namespace {
uint32_t gObjectRefusedAddRefs = 0;
}

void KvStreamable::Print(std::ostream& out) const {
    out << "KvStreamable" << '\n';
}

bool KvObject::RefuseAddRef() const {
    // A wrap to 0 would let the next release free an object that 255 holders still use.
    if (gObjectRefusedAddRefs++ == 0) {
        KvLog("KvObject::AddRef: reference count full (255), reference refused for class id ", GetClassId());
    }
    return false;
}

void KvObject::ReportExtraRemoveRef() const {
    KvLog("KvObject::RemoveRef: object of class id ", GetClassId(), " was already released");
}

uint32_t KvObject::GetRefusedAddRefCount() {
    return gObjectRefusedAddRefs;
}
