#pragma once

#include <cstdint>

class KvFileName;
class KvString;

// One folder the file registry resolves data files from. The mods layer implements it; the
// registry only asks.
class IKvDataSource {
public:
    virtual ~IKvDataSource() = default;
    virtual bool IsEnabled() const = 0;
    // Looks the name up; on success the name holds the full path found. May rewrite the name
    // even when it fails (the next source is asked for the name as this one left it).
    virtual bool FindFile(KvFileName& name) = 0;
    // Places a path of the "\data" tree into this source.
    virtual void MapDataPath(KvString& out, const KvString& path) const = 0;
};

// The ordered sources: the highest index is asked first, 0 last.
class IKvDataSources {
public:
    virtual ~IKvDataSources() = default;
    virtual int32_t GetSourceCount() const = 0;
    // Null for an index out of range or a slot without a source.
    virtual IKvDataSource* GetSource(int32_t index) const = 0;
    // The source that receives files written at run time; -1 when none.
    virtual int32_t GetCurrentSourceIndex() const = 0;
};
