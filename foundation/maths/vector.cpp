/*
 * Prints a KvVector3 as text; the stream operator forwards to PrintVector3, so both match.
 */
#include "foundation/maths/vector.h"

#include <ostream>

std::ostream& PrintVector3(std::ostream& os, const KvVector3& v) {
    return os << '<' << v.x << ", " << v.y << ", " << v.z << '>';
}

std::ostream& operator<<(std::ostream& os, const KvVector3& v) {
    return PrintVector3(os, v);
}
