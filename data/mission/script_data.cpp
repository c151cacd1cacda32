/*
 * Reads a mission's script data from XML elements, writes it back as XML, and streams the
 * objectives alone in a binary form. ReadElement chooses by element name: list entries are added
 * to those already held, while the texts and the table number replace the earlier value. In both
 * forms an id of -1 means that there is no string-table entry. WriteBinary, ReadBinary and
 * GetBinarySize describe one layout and have to be changed together.
 */
#include "data/mission/script_data.h"

#include <cstdio>
#include <cstdlib>

#include "data/files/xml_data_file.h"
#include "foundation/streams/binary_reader.h"
#include "foundation/streams/binary_writer.h"
#include "foundation/xml/xml_tag.h"

// The position of a name is its DependencyKind, so the order here has to follow the enum. The
// reader matches element names against this table and the writer takes them from it.
const char* const ScriptData::kDependencyNames[kDependencyKindCount] = {
    "Actor", "Team", "Platoon", "Company", "Vehicle", "Plan", "Zone", "Object", "Effect", "Door"};

namespace {

// An id as "%lu" writes it: every unsigned 32-bit value reads back as itself, and a negative one
// wraps as the field keeps it. Beyond that range the nearest end is kept.
uint32_t ScriptParseId(const KvString& text) {
    // An unset string has no characters, and strtoll needs a real pointer.
    if (!text.Chars()) {
        return 0;
    }
    // Parsed wider than 32 bits so that the range checks see the true value. Parsing skips leading
    // blanks and stops at the first character that is no digit: " 12abc" gives 12 and "x" gives 0.
    const long long value = std::strtoll(text.Chars(), nullptr, 10);
    if (value > 0xFFFFFFFFLL) {
        return 0xFFFFFFFFu;
    }
    // The lower end is that of a signed 32-bit number. Its smallest value wraps to 0x80000000, the
    // same id that anything below it gets.
    if (value < -0x80000000LL) {
        return 0x80000000u;
    }
    // Converts modulo 2^32, so -1 becomes 4294967295, which is also what the text "4294967295"
    // gives.
    return static_cast<uint32_t>(value);
}

// "%lu" of the stored 32-bit id.
KvString ScriptFormatId(uint32_t id) {
    // The longest id, 4294967295, needs ten digits and the terminator.
    char buffer[16];
    // The cast makes the argument match "%lu", as uint32_t is not unsigned long on every platform.
    std::snprintf(buffer, sizeof buffer, "%lu", static_cast<unsigned long>(id));
    return KvString(buffer);
}

} // namespace

void ScriptData::Clear() {
    for (KvArray<ScriptDependency>& list : mDependencies) {
        list.SetSize(0);
    }
    mObjectives.SetSize(0);
    // Assigning "" leaves an allocated empty string, so GetScriptCompiled still has characters to
    // return after a Clear.
    mScriptCompiled = "";
    mScriptSource = "";
    mTable = -1;
}

// True means that the name was recognised, not that the content was well formed. Callers use false
// to offer the element elsewhere.
bool ScriptData::ReadElement(const KvXMLTag* element) {
    if (!element) {
        return false;
    }
    const KvString& name = element->mName;
    if (name.EqualsChars("DependencyList")) {
        ReadDependencyList(*element);
    } else if (name.EqualsChars("ScriptCompiled")) {
        mScriptCompiled = element->mValue.mText;
    } else if (name.EqualsChars("ScriptSource")) {
        mScriptSource = element->mValue.mText;
    } else if (name.EqualsChars("Objectives")) {
        ReadObjectives(*element);
    } else if (name.EqualsChars("Table")) {
        mTable = XMLDataInt(element->mValue.mText);
    } else {
        return false;
    }
    return true;
}

void ScriptData::ReadDependencyList(const KvXMLTag& list) {
    for (const KvXMLTag* child = list.mFirstChild; child; child = child->mNextSibling) {
        int32_t kind = 0;
        // The bound is tested before the name is looked up. "Door" stops at 9; an unknown name
        // such as "Soldier" runs on to kDependencyKindCount and is skipped below.
        while (kind < kDependencyKindCount && !child->mName.EqualsChars(kDependencyNames[kind])) {
            ++kind;
        }
        if (kind == kDependencyKindCount) {
            continue;
        }
        // Made anew for each element, so a missing attribute leaves an unset tag or an id of 0 and
        // not the values of the element before.
        ScriptDependency dependency;
        for (const KvXMLAttribute& attribute : child->mAttributes) {
            if (attribute.mName.EqualsChars("Tag")) {
                dependency.mTag = attribute.mValue;
            } else if (attribute.mName.EqualsChars("Id")) {
                dependency.mId = ScriptParseId(attribute.mValue);
            }
        }
        // File order is kept within a kind but not between kinds: a Door read before an Actor is
        // written after it.
        mDependencies[kind].Add(dependency);
    }
}

void ScriptData::ReadObjectives(const KvXMLTag& list) {
    for (const KvXMLTag* child = list.mFirstChild; child; child = child->mNextSibling) {
        if (!child->mName.EqualsChars("Objective")) {
            continue;
        }
        // Attributes that are absent keep the defaults: -1 for the ids, empty texts and an unset
        // name.
        ScriptObjective objective;
        for (const KvXMLAttribute& attribute : child->mAttributes) {
            const KvString& name = attribute.mName;
            const KvString& value = attribute.mValue;
            if (name.EqualsChars("ScriptId")) {
                objective.mScriptId = XMLDataInt(value);
            } else if (name.EqualsChars("StringId")) {
                objective.mStringId = XMLDataInt(value);
            } else if (name.EqualsChars("DescriptionId")) {
                objective.mDescriptionId = XMLDataInt(value);
            } else if (name.EqualsChars("Text")) {
                objective.mText = value;
            } else if (name.EqualsChars("Description")) {
                objective.mDescription = value;
            } else if (name.EqualsChars("Name")) {
                objective.mName = value;
            } else if (name.EqualsChars("AddPregame")) {
                objective.mAddPregame = XMLDataFlagOne(value) ? 1 : 0;
            }
        }
        mObjectives.Add(objective);
    }
}

void ScriptData::WriteEngineElements(KvXMLTag& parent) const {
    KvXMLTag* dependencies = XMLDataAddElement(parent, "DependencyList");
    for (int32_t kind = 0; kind < kDependencyKindCount; ++kind) {
        for (const ScriptDependency& dependency : mDependencies[kind]) {
            // All entries of one kind are written before the next kind, in enum order.
            KvXMLTag* element = NewXMLTag(kDependencyNames[kind]);
            element->AddAttribute("Tag", dependency.mTag.Chars());
            element->AddAttribute("Id", ScriptFormatId(dependency.mId).Chars());
            dependencies->AddChild(element);
        }
    }
    XMLDataAddText(parent, "Table", XMLDataFormatD(mTable));
    XMLDataAddText(parent, "ScriptCompiled", mScriptCompiled);
    KvXMLTag* objectives = XMLDataAddElement(parent, "Objectives");
    for (const ScriptObjective& objective : mObjectives) {
        KvXMLTag* element = NewXMLTag("Objective");
        element->AddAttribute("ScriptId", XMLDataFormatD(objective.mScriptId).Chars());
        element->AddAttribute("Text", objective.mText.Chars());
        element->AddAttribute("Description", objective.mDescription.Chars());
        // Leaving the attribute out is enough, because the reader starts from -1. The text itself
        // is written in either case, unlike in the binary form.
        if (objective.mStringId != -1) {
            element->AddAttribute("StringId", XMLDataFormatD(objective.mStringId).Chars());
        }
        if (objective.mDescriptionId != -1) {
            element->AddAttribute("DescriptionId", XMLDataFormatD(objective.mDescriptionId).Chars());
        }
        // Any non-zero flag is written as "1", so a streamed value of 2 does not survive a pass
        // through XML.
        if (objective.mAddPregame) {
            element->AddAttribute("AddPregame", "1");
        }
        // A name that is set but empty is not written and therefore reads back as unset.
        if (!objective.mName.IsEmpty()) {
            element->AddAttribute("Name", objective.mName.Chars());
        }
        objectives->AddChild(element);
    }
}

// Kept apart from the engine elements so that the caller can put the source under a different
// parent.
void ScriptData::WriteScriptSource(KvXMLTag& parent) const {
    XMLDataAddText(parent, "ScriptSource", mScriptSource);
}

// Writes the count, then for each objective the script id, string id, text, description id,
// description and flag. The two texts depend on their own ids, so with ids 5 and 9 an objective
// shrinks to 13 bytes. Names, dependencies, table and script texts are not written.
void ScriptData::WriteBinary(KvBinaryWriter& out) const {
    out.WriteU32(static_cast<uint32_t>(mObjectives.GetCount()));
    for (const ScriptObjective& objective : mObjectives) {
        out.WriteI32(objective.mScriptId);
        out.WriteI32(objective.mStringId);
        // A text with a string-table id is shown from the table, so it does not travel.
        if (objective.mStringId == -1) {
            WriteKvString(out, objective.mText);
        }
        out.WriteI32(objective.mDescriptionId);
        if (objective.mDescriptionId == -1) {
            WriteKvString(out, objective.mDescription);
        }
        out.WriteU8(objective.mAddPregame);
    }
}

bool ScriptData::ReadBinary(KvBinaryReader& in) {
    // Cleared before the count is checked, so even a refused stream leaves none of the old data
    // behind.
    Clear();
    const uint32_t count = in.ReadU32();
    if (!in.CheckCount(count, kMinObjectiveBytes, kMaxStreamedObjectives)) {
        in.ReportDamage("ScriptData objectives");
        return false;
    }
    for (uint32_t i = 0; i < count && in.Ok(); ++i) {
        ScriptObjective objective;
        objective.mScriptId = in.ReadI32();
        // The id has to be read before the text, because it alone tells whether a text follows.
        objective.mStringId = in.ReadI32();
        // Read into unset strings, so the buffer sizes written back are the stream's own.
        if (objective.mStringId == -1) {
            objective.mText.Free();
            ReadKvString(in, objective.mText);
        }
        objective.mDescriptionId = in.ReadI32();
        if (objective.mDescriptionId == -1) {
            objective.mDescription.Free();
            ReadKvString(in, objective.mDescription);
        }
        objective.mAddPregame = in.ReadU8();
        // A read that failed part of the way leaves a half-filled objective, which must not be
        // added.
        if (in.Ok()) {
            mObjectives.Add(objective);
        }
    }
    if (!in.Ok()) {
        in.ReportDamage("ScriptData objectives");
        // Drops the objectives that were read whole before the damage, so the caller gets the full
        // list or none.
        mObjectives.SetSize(0);
        return false;
    }
    return true;
}

uint32_t ScriptData::GetBinarySize() const {
    uint32_t size = 4;
    for (const ScriptObjective& objective : mObjectives) {
        // Three ids of four bytes each and one flag byte. The texts come on top under the same
        // conditions as in WriteBinary.
        size += kMinObjectiveBytes;
        if (objective.mStringId == -1) {
            size += XMLDataStringSize(objective.mText);
        }
        if (objective.mDescriptionId == -1) {
            size += XMLDataStringSize(objective.mDescription);
        }
    }
    return size;
}
