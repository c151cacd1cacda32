// The sections of the setup whose entries are single items of the map or lists of positions.
#include "data/mission/setup_file.h"
#include "foundation/diagnostics/log_stream.h"
#include "foundation/xml/xml_tag.h"
#include "framework/interfaces/simulation_mgr_interface.h"

namespace {

// Entries of the section's entry element, each from its attributes alone.
template <typename Entry>
void SectionRead(const KvXMLTag& list, const char* entryName, KvArray<Entry>& entries) {
    // Children with another name are passed over, and the rest are appended in document order.
    // Entries with the same id are all kept; a lookup by id then finds the earliest.
    for (const KvXMLTag* child = list.mFirstChild; child; child = child->mNextSibling) {
        if (child->mName.EqualsChars(entryName)) {
            // A new entry for each element, so an attribute missing from one cannot keep the value
            // of the element before it.
            Entry entry;
            entry.ReadAttributes(*child);
            entries.Add(entry);
        }
    }
}

// The counterpart of SectionRead: one list element with a child per entry, in array order, so a
// reload keeps which of two equal ids comes first. An empty array adds nothing to the parent, not
// even an empty list element.
template <typename Entry>
void SectionWrite(KvXMLTag& parent, const char* listName, const char* entryName,
                  const KvArray<Entry>& entries) {
    if (entries.GetCount() == 0) {
        return;
    }
    KvXMLTag* list = NewXMLTag(listName);
    parent.AddChild(list);
    for (const Entry& entry : entries) {
        KvXMLTag* element = NewXMLTag(entryName);
        entry.WriteAttributes(*element);
        list->AddChild(element);
    }
}

} // namespace

void SetupFile::ReadWaypointList(const KvXMLTag& list) {
    SectionRead(list, "Waypoint", mWaypoints);
}

// SectionRead takes attributes only, and a sound also has points to read from its element, so it
// needs its own loop. The sound is added after both reads because mSounds is given the entry as it
// stands at that moment.
void SetupFile::ReadSoundList(const KvXMLTag& list) {
    for (const KvXMLTag* child = list.mFirstChild; child; child = child->mNextSibling) {
        if (!child->mName.EqualsChars("Sound")) {
            continue;
        }
        SetupFileSoundEntry sound;
        sound.ReadAttributes(*child);
        sound.ReadPoints(*child);
        mSounds.Add(sound);
    }
}

// Unlike the other lists, this one does not look at the child's name: each child becomes a default
// plan, and ReadElement fills it from the whole element.
void SetupFile::ReadDefaultPlanList(const KvXMLTag& list) {
    for (const KvXMLTag* child = list.mFirstChild; child; child = child->mNextSibling) {
        SetupFileDefaultPlanEntry plan;
        plan.ReadElement(*child);
        mDefaultPlans.Add(plan);
    }
}

void SetupFile::ReadRoomList(const KvXMLTag& list) {
    SectionRead(list, "Room", mRooms);
}

void SetupFile::ReadDoorList(const KvXMLTag& list) {
    SectionRead(list, "Door", mDoors);
}

void SetupFile::ReadObjectList(const KvXMLTag& list) {
    SectionRead(list, "Object", mObjects);
}

void SetupFile::ReadEffectList(const KvXMLTag& list) {
    SectionRead(list, "Effect", mEffects);
}

void SetupFile::ReadStationList(const KvXMLTag& list) {
    SectionRead(list, "Station", mStations);
}

void SetupFile::ReadNoteList(const KvXMLTag& list) {
    SectionRead(list, "Note", mNotes);
}

// A false return leaves mNotes untouched, so the caller can tell an unknown section from an empty
// NoteList, which returns true.
bool SetupFile::ReadEditorElement(const KvXMLTag& element) {
    if (!element.mName.EqualsChars("NoteList")) {
        return false;
    }
    ReadNoteList(element);
    return true;
}

void SetupFile::WriteWaypointList(KvXMLTag& engine) const {
    SectionWrite(engine, "WaypointList", "Waypoint", mWaypoints);
}

// Has its own loop for the same reason as ReadSoundList: WriteElement is called here where
// SectionWrite would write attributes alone.
void SetupFile::WriteSoundList(KvXMLTag& engine) const {
    if (mSounds.GetCount() == 0) {
        return;
    }
    KvXMLTag* list = NewXMLTag("SoundList");
    engine.AddChild(list);
    for (const SetupFileSoundEntry& sound : mSounds) {
        KvXMLTag* element = NewXMLTag("Sound");
        sound.WriteElement(*element);
        list->AddChild(element);
    }
}

// Rooms are filtered by IsWritten, so the array's count cannot tell whether a list is needed. The
// RoomList element is made at the first room that passes: with three rooms and none passing, the
// engine element gets no RoomList.
void SetupFile::WriteRoomList(KvXMLTag& engine) const {
    KvXMLTag* list = nullptr;
    for (const SetupFileRoomEntry& room : mRooms) {
        if (!room.IsWritten()) {
            continue;
        }
        if (!list) {
            list = NewXMLTag("RoomList");
            engine.AddChild(list);
        }
        KvXMLTag* element = NewXMLTag("Room");
        room.WriteAttributes(*element);
        list->AddChild(element);
    }
}

void SetupFile::WriteDoorList(KvXMLTag& engine) const {
    SectionWrite(engine, "DoorList", "Door", mDoors);
}

void SetupFile::WriteObjectList(KvXMLTag& engine) const {
    SectionWrite(engine, "ObjectList", "Object", mObjects);
}

void SetupFile::WriteEffectList(KvXMLTag& engine) const {
    SectionWrite(engine, "EffectList", "Effect", mEffects);
}

void SetupFile::WriteStationList(KvXMLTag& engine) const {
    SectionWrite(engine, "StationList", "Station", mStations);
}

void SetupFile::WriteNoteList(KvXMLTag& editor) const {
    SectionWrite(editor, "NoteList", "Note", mNotes);
}

void SetupFile::WriteDefaultPlanList(KvXMLTag& engine) const {
    if (mDefaultPlans.GetCount() == 0) {
        return;
    }
    KvXMLTag* list = NewXMLTag("DefaultPlanList");
    engine.AddChild(list);
    for (const SetupFileDefaultPlanEntry& plan : mDefaultPlans) {
        KvXMLTag* element = NewXMLTag("DefaultPlan");
        plan.WriteElement(*element);
        list->AddChild(element);
    }
}

// Run this after all waypoints are read, since a link may name a waypoint later in the array.
// Paths have a direction: if waypoint 1 links to 2 and 2 links back to 1, two searches are made
// and each link keeps its own path.
void SetupFile::BuildWaypointLinkPaths(IOruSimulationMgr& search) {
    for (SetupFileWaypointEntry& waypoint : mWaypoints) {
        // The link count is held to the size of mLinks, so a larger count in the entry cannot lead
        // past the array; a zero or negative count gives no turns of the loop.
        const int32_t links = waypoint.mLinkCount < SetupFileWaypointEntry::kMaxLinks
                                  ? waypoint.mLinkCount
                                  : SetupFileWaypointEntry::kMaxLinks;
        for (int32_t i = 0; i < links; ++i) {
            // A reference, because the search must fill the path inside the stored entry and not
            // in a copy.
            SetupFileWaypointLink& link = waypoint.mLinks[i];
            // The pointer leads into mWaypoints, the array being walked. It stays good because
            // nothing is added to or removed from that array during the loop.
            const SetupFileWaypointEntry* target = FindWaypoint(link.mVaskId);
            if (!target) {
                KvLog("SetupFile::BuildWaypointLinkPaths: waypoint ", waypoint.mVaskId, " links to ",
                      link.mVaskId, ", which is not in the setup; skipped");
                continue;
            }
            // When RequestPath returns false, PollPath is called on the same path object; a true
            // return needs no poll. The loop then goes on to the next link whatever the poll
            // brought.
            if (!search.RequestPath(true, waypoint.mPos, target->mPos, link.mPath, 0)) {
                search.PollPath(link.mPath, 60);
            }
        }
    }
}
