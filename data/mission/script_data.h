#pragma once

#include <cstdint>

#include "foundation/containers/array.h"
#include "foundation/strings/string.h"

class KvBinaryReader;
class KvBinaryWriter;
class KvXMLTag;

// A setup entry the script needs, by its tag and id.
struct ScriptDependency {
    KvString mTag;
    uint32_t mId = 0;
};

struct ScriptObjective {
    int32_t mScriptId = -1;
    KvString mText{""};
    int32_t mStringId = -1;
    KvString mDescription{""};
    int32_t mDescriptionId = -1;
    uint8_t mAddPregame = 0;
    KvString mName;
};

// The script and objectives of a mission or game type. The compiled script is kept as the
// text it is: only the script manager knows its encoding, so it is stored and written back
// unchanged, never decoded here.
class ScriptData {
public:
    // Kinds of dependency, in the order of the lists and of the writer.
    enum DependencyKind : int32_t {
        kDependency_Actor,
        kDependency_Team,
        kDependency_Platoon,
        kDependency_Company,
        kDependency_Vehicle,
        kDependency_Plan,
        kDependency_Zone,
        kDependency_Object,
        kDependency_Effect,
        kDependency_Door,
        kDependencyKindCount
    };
    static const char* const kDependencyNames[kDependencyKindCount];
    // Each objective takes at least its ids, the description id and the flag in a stream.
    static constexpr uint32_t kMinObjectiveBytes = 13;
    // Most objectives a stream may carry.
    static constexpr uint32_t kMaxStreamedObjectives = 1024;

    // Empty lists, unset texts, no table.
    void Clear();

    // Takes "DependencyList", "ScriptCompiled", "ScriptSource", "Objectives" and "Table";
    // false for any other element or none.
    bool ReadElement(const KvXMLTag* element);
    // "DependencyList", "Table", "ScriptCompiled" and "Objectives", each always.
    void WriteEngineElements(KvXMLTag& parent) const;
    void WriteScriptSource(KvXMLTag& parent) const;

    // The objectives in their binary form.
    void WriteBinary(KvBinaryWriter& out) const;
    // Replaces everything with the stream's objectives. A count the bytes left cannot hold
    // fails the reader before anything is sized from it, and leaves no objective.
    bool ReadBinary(KvBinaryReader& in);
    uint32_t GetBinarySize() const;

    // The text the script manager loads, exactly as the file holds it.
    const KvString& GetScriptCompiled() const { return mScriptCompiled; }

    KvArray<ScriptDependency> mDependencies[kDependencyKindCount] = {
        KvArray<ScriptDependency>(1), KvArray<ScriptDependency>(1), KvArray<ScriptDependency>(1),
        KvArray<ScriptDependency>(1), KvArray<ScriptDependency>(1), KvArray<ScriptDependency>(1),
        KvArray<ScriptDependency>(1), KvArray<ScriptDependency>(1), KvArray<ScriptDependency>(1),
        KvArray<ScriptDependency>(1)};
    KvString mScriptCompiled;
    KvString mScriptSource;
    int32_t mTable = -1;
    KvArray<ScriptObjective> mObjectives{1};

private:
    void ReadDependencyList(const KvXMLTag& list);
    void ReadObjectives(const KvXMLTag& list);
};
