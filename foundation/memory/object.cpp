#include "foundation/memory/object.h"

#include <ostream>

#include "foundation/diagnostics/log_stream.h"

namespace {
uint32_t gObjectRefusedAddRefs = 0;
}

void KvStreamable::Print(std::ostream& out) const {
    out << "KvStreamable" << '\n';
}

bool KvObject::AddRef() {
    if (mRefCount == 255) {
        // A wrap to 0 would let the next release free an object that 255 holders still use.
        if (gObjectRefusedAddRefs++ == 0) {
            KvLog("KvObject::AddRef: reference count full (255), reference refused for class id ",
                  GetClassId());
        }
        return false;
    }
    ++mRefCount;
    return true;
}

void KvObject::RemoveRef() {
    if (mRefCount == 0) {
        KvLog("KvObject::RemoveRef: object of class id ", GetClassId(), " was already released");
        return;
    }
    if (--mRefCount == 0) {
        Release();
    }
}

uint32_t KvObject::GetRefusedAddRefCount() {
    return gObjectRefusedAddRefs;
}
