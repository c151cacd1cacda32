#include "data/mission/script_data.h"

#include <cstdio>

#include "data/files/xml_data_file.h"
#include "foundation/xml/xml_tag.h"

const char* const ScriptData::kDependencyNames[kDependencyKindCount] = {
    "Actor", "Team", "Platoon", "Company", "Vehicle", "Plan", "Zone", "Object", "Effect", "Door"};

namespace {

// The id is unsigned in the file; a negative text wraps as the C library's conversion does.
uint32_t ScriptDataId(const KvString* text) {
    return text ? static_cast<uint32_t>(XMLDataInt(*text)) : 0;
}

} // namespace

void ScriptData::Clear() {
    for (KvArray<ScriptDependency>& list : mDependencies) {
        list.SetSize(0);
    }
    mObjectives.SetSize(0);
    mScriptCompiled = "";
    mScriptSource = "";
    mTable = -1;
}

bool ScriptData::ReadElement(const KvXMLTag* element) {
    if (!element) {
        return false;
    }
    const KvString& name = element->mName;
    const KvString& text = element->mValue.mText;
    if (name.EqualsChars("DependencyList")) {
        ReadDependencyList(*element);
    } else if (name.EqualsChars("ScriptCompiled")) {
        mScriptCompiled = text;
    } else if (name.EqualsChars("ScriptSource")) {
        mScriptSource = text;
    } else if (name.EqualsChars("Objectives")) {
        ReadObjectives(*element);
    } else if (name.EqualsChars("Table")) {
        mTable = XMLDataInt(text);
    } else {
        return false;
    }
    return true;
}

void ScriptData::ReadDependencyList(const KvXMLTag& list) {
    for (const KvXMLTag* child = list.mFirstChild; child; child = child->mNextSibling) {
        for (int32_t kind = 0; kind < kDependencyKindCount; ++kind) {
            if (child->mName.EqualsChars(kDependencyNames[kind])) {
                ScriptDependency dependency;
                if (const KvString* tag = child->FindAttribute("Tag")) {
                    dependency.mTag = *tag;
                }
                dependency.mId = ScriptDataId(child->FindAttribute("Id"));
                mDependencies[kind].Add(dependency);
                break;
            }
        }
    }
}

void ScriptData::ReadObjectives(const KvXMLTag& list) {
    for (const KvXMLTag* child = list.mFirstChild; child; child = child->mNextSibling) {
        if (!child->mName.EqualsChars("Objective")) {
            continue;
        }
        ScriptObjective objective;
        for (int32_t i = 0; i < child->mAttributes.GetCount(); ++i) {
            const KvXMLAttribute& attribute = child->mAttributes[i];
            const KvString& value = attribute.mValue;
            if (attribute.mName.EqualsChars("ScriptId")) {
                objective.mScriptId = XMLDataInt(value);
            } else if (attribute.mName.EqualsChars("StringId")) {
                objective.mStringId = XMLDataInt(value);
            } else if (attribute.mName.EqualsChars("DescriptionId")) {
                objective.mDescriptionId = XMLDataInt(value);
            } else if (attribute.mName.EqualsChars("Text")) {
                objective.mText = value;
            } else if (attribute.mName.EqualsChars("Description")) {
                objective.mDescription = value;
            } else if (attribute.mName.EqualsChars("Name")) {
                objective.mName = value;
            } else if (attribute.mName.EqualsChars("AddPregame")) {
                objective.mAddPregame = XMLDataFlagOne(value) ? 1 : 0;
            }
        }
        mObjectives.Add(objective);
    }
}

void ScriptData::WriteEngineElements(KvXMLTag& parent) const {
    KvXMLTag* list = XMLDataAddElement(parent, "DependencyList");
    for (int32_t kind = 0; kind < kDependencyKindCount; ++kind) {
        for (const ScriptDependency& dependency : mDependencies[kind]) {
            KvXMLTag* entry = XMLDataAddElement(*list, kDependencyNames[kind]);
            entry->AddAttributeString(KvString("Tag"), dependency.mTag);
            entry->AddAttributeString(KvString("Id"), XMLDataFormatU(dependency.mId));
        }
    }
    XMLDataAddText(parent, "Table", XMLDataFormatD(mTable));
    XMLDataAddText(parent, "ScriptCompiled", mScriptCompiled);
    KvXMLTag* objectives = XMLDataAddElement(parent, "Objectives");
    for (const ScriptObjective& objective : mObjectives) {
        KvXMLTag* entry = XMLDataAddElement(*objectives, "Objective");
        entry->AddAttributeString(KvString("ScriptId"), XMLDataFormatD(objective.mScriptId));
        entry->AddAttributeString(KvString("Text"), objective.mText);
        entry->AddAttributeString(KvString("Description"), objective.mDescription);
        if (objective.mStringId != -1) {
            entry->AddAttributeString(KvString("StringId"), XMLDataFormatD(objective.mStringId));
        }
        if (objective.mDescriptionId != -1) {
            entry->AddAttributeString(KvString("DescriptionId"), XMLDataFormatD(objective.mDescriptionId));
        }
        if (objective.mAddPregame) {
            entry->AddAttribute("AddPregame", "1");
        }
        if (objective.mName.IsAllocated() && objective.mName.Chars()[0] != '\0') {
            entry->AddAttributeString(KvString("Name"), objective.mName);
        }
    }
}

void ScriptData::WriteScriptSource(KvXMLTag& parent) const {
    XMLDataAddText(parent, "ScriptSource", mScriptSource);
}
