/*
 * Reads a kit restriction into entries, files them by platoon and answers which actors and kits a
 * player may take. The platoon lists hold indices into the entries, so BuildPlatoonLists has to
 * run again after the entries change. A question about an actor goes from its name to a platoon,
 * then to a position in that list and so to the entry, whose kits are searched or whose first kit
 * is the default.
 */
#include "data/files/kit_restriction.h"

#include "foundation/xml/xml_tag.h"

void KitRestriction::Reset() {
    mEntries.SetSize(0);
    for (KvArray<int32_t>& list : mPlatoonLists) {
        list.SetSize(0);
    }
}

int32_t KitRestriction::GetPlatoonOf(const KvString& actorName) {
    KvString lower(actorName);
    if (!lower.IsAllocated()) {
        return 4;
    }
    // Works on the local copy, so the caller's name keeps its case. "MP_PLT2_A" becomes
    // "mp_plt2_a" and gives 2.
    lower.MakeLower();
    if (lower.StartsWith("mp_plt1")) {
        return 1;
    }
    if (lower.StartsWith("mp_plt2")) {
        return 2;
    }
    if (lower.StartsWith("mp_plt3")) {
        return 3;
    }
    return 4;
}

void KitRestriction::ReadRoot(const KvXMLTag& root) {
    for (int32_t i = 0; i < root.mAttributes.GetCount(); ++i) {
        if (root.mAttributes[i].mName.EqualsChars("Name")) {
            mName = root.mAttributes[i].mValue;
        }
    }
    for (const KvXMLTag* child = root.mFirstChild; child; child = child->mNextSibling) {
        // Any other element still takes its place, as an entry that lists nothing.
        KitRestrictionEntry entry;
        if (child->mName.EqualsChars("Actor")) {
            for (int32_t i = 0; i < child->mAttributes.GetCount(); ++i) {
                if (child->mAttributes[i].mName.EqualsChars("Name")) {
                    entry.mActorName = child->mAttributes[i].mValue;
                }
            }
            for (const KvXMLTag* kit = child->mFirstChild; kit; kit = kit->mNextSibling) {
                const KvString* name = kit->FindAttribute("Name");
                // A kit without a name still takes its place as an unallocated text. Order matters
                // here, since the first kit is the actor's default.
                entry.mKits.Add(name ? *name : KvString());
            }
        }
        // Entries are appended to those already held; Reset is what empties them.
        mEntries.Add(entry);
    }
    BuildPlatoonLists();
}

void KitRestriction::BuildPlatoonLists() {
    for (KvArray<int32_t>& list : mPlatoonLists) {
        // Without emptying the lists first, a second run would file every index twice.
        list.SetSize(0);
    }
    for (int32_t i = 0; i < mEntries.GetCount(); ++i) {
        // The result is 1 to 4, always inside the five lists. Entries "mp_plt1_a", "mp_plt2_a" and
        // "mp_plt1_b" give list 1 the indices 0 and 2, and list 2 the index 1.
        mPlatoonLists[GetPlatoonOf(mEntries[i].mActorName)].Add(i);
    }
}

// Writes in entry order rather than by platoon, so that the default actor and each default kit
// stay first when the file is read again.
void KitRestriction::WriteElements(KvXMLTag& root) const {
    root.AddAttributeString(KvString("Name"), mName);
    for (const KitRestrictionEntry& entry : mEntries) {
        KvXMLTag* actor = XMLDataAddElement(root, "Actor");
        actor->AddAttributeString(KvString("Name"), entry.mActorName);
        for (const KvString& kit : entry.mKits) {
            XMLDataAddElement(*actor, "Kit")->AddAttributeString(KvString("Name"), kit);
        }
    }
}

int32_t KitRestriction::GetPlatoonCount(int32_t platoon) const {
    return platoon >= 0 && platoon < kPlatoonCount ? mPlatoonLists[platoon].GetCount() : 0;
}

const KitRestrictionEntry* KitRestriction::GetEntry(int32_t platoon, int32_t position) const {
    // A platoon out of range has a count of 0, so this one test also keeps a bad platoon from
    // indexing the lists.
    if (position < 0 || position >= GetPlatoonCount(platoon)) {
        return nullptr;
    }
    // Points into mEntries, so the result must not be kept across a change to the entries.
    return &mEntries[mPlatoonLists[platoon][position]];
}

int32_t KitRestriction::FindActorPosition(int32_t platoon, const KvString& actorName) const {
    for (int32_t position = 0; position < GetPlatoonCount(platoon); ++position) {
        if (mEntries[mPlatoonLists[platoon][position]].mActorName.EqualsString(actorName)) {
            return position;
        }
    }
    return -1;
}

const KitRestrictionEntry* KitRestriction::FindEntry(const KvString& actorName) const {
    // The platoon comes from the lower-cased name, as the filing does, so a name in capitals is
    // looked for where it was filed.
    const int32_t platoon = GetPlatoonOf(actorName);
    // Case is ignored in picking the list but not in matching the name: "MP_PLT1_A" is looked for
    // in list 1, yet does not match an entry written "mp_plt1_a".
    const int32_t position = FindActorPosition(platoon, actorName);
    return position < 0 ? nullptr : GetEntry(platoon, position);
}

bool KitRestriction::HasActor(const KvString& actorName) const {
    return FindEntry(actorName) != nullptr;
}

bool KitRestriction::IsKitAllowed(const KvString& actorName, const KvString& kitName) const {
    const KitRestrictionEntry* entry = FindEntry(actorName);
    if (!entry) {
        // An actor that is not listed may take no kit at all.
        return false;
    }
    for (const KvString& kit : entry->mKits) {
        if (kit.EqualsString(kitName)) {
            return true;
        }
    }
    return false;
}

KvString KitRestriction::GetDefaultActor() const {
    return mEntries.GetCount() > 0 ? mEntries[0].mActorName : KvString("");
}

const KvString& KitRestriction::GetDefaultKit(const KvString& actorName) const {
    // Static because the function returns a reference, which must outlive the call.
    static const KvString kNone("");
    const KitRestrictionEntry* entry = FindEntry(actorName);
    return entry && entry->mKits.GetCount() > 0 ? entry->mKits[0] : kNone;
}
