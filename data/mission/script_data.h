#pragma once

#include <cstdint>

#include "foundation/containers/array.h"
#include "foundation/strings/string.h"

class KvXMLTag;

// One setup entry a script needs: the entry's tag and its VaskId.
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

// The script section of a mission or game type: the compiled script and its source as opaque
// texts, the table number, the setup entries the script depends on, and the objectives. The owner
// offers it children of its own elements and has it write them back.
class ScriptData {
public:
    // The dependency kinds, in the order they are kept and written.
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

    void Clear();
    // True when the child is one of this section's elements and was read.
    bool ReadElement(const KvXMLTag* element);
    // "DependencyList", "Table", "ScriptCompiled", "Objectives", each always.
    void WriteEngineElements(KvXMLTag& parent) const;
    void WriteScriptSource(KvXMLTag& parent) const;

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
