#pragma once

#include <cstdint>
#include <iosfwd>

class KvBinaryReader;
class KvBinaryWriter;

// Root of everything the game saves, loads, sends or creates by class id.
class KvStreamable {
public:
    virtual ~KvStreamable() = default;

    virtual uint16_t GetClassId() const = 0;
    // A short or damaged stream leaves the reader failed; the object stays usable.
    virtual void Read(KvBinaryReader& in) = 0;
    virtual void Write(KvBinaryWriter& out) const = 0;
    // Kept free for a later hook; nothing uses it.
    virtual void Reserved(void* argument) { (void)argument; }
    // Writes "KvStreamable" and an end of line, whatever the class.
    virtual void Print(std::ostream& out) const;
};
