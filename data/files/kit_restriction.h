#pragma once

#include <cstdint>

#include "data/files/xml_data_file.h"
#include "foundation/containers/array.h"
#include "framework/interfaces/data_mgr_interface.h"

// One listed actor and the kits it may take, in file order.
struct KitRestrictionEntry {
    // As written: not lower-cased.
    KvString mActorName;
    KvArray<KvString> mKits{1};
};

// What the players of a multiplayer game may wear and carry (".kil", root "KitRestriction"): the
// actors they may choose, each with its kits. Entries are filed by multiplayer platoon, taken from
// the lower-cased actor name, and looked up the same way. Streams only the frame's fields. The
// rules check the players' choices against it through the engine interface.
class KitRestriction : public XMLDataFile, public IOruRulesKitRestriction {
public:
    static constexpr int32_t kPlatoonCount = 5;

    KitRestriction() = default;

    // Empties the entries and platoon lists; the Name stays.
    void Reset() override;

    // 1, 2 or 3 for a name that begins with "mp_plt1", "mp_plt2" or "mp_plt3" in any case, else 4.
    static int32_t GetPlatoonOf(const KvString& actorName);

    bool HasActor(const KvString& actorName) const;
    // The kit name must match exactly.
    bool IsKitAllowed(const KvString& actorName, const KvString& kitName) const override;
    // The actor's first kit; an empty text when it is not listed or has none.
    const KvString& GetDefaultKit(const KvString& actorName) const override;

    const KvString& GetName() const override { return mName; }
    bool IsActorAllowed(const KvString& actorName) const override { return HasActor(actorName); }
    // The first actor the file lists, which any player may take; empty when it lists none.
    KvString GetDefaultActor() const override;

    int32_t GetPlatoonCount(int32_t platoon) const;
    // Null for a platoon or position out of range.
    const KitRestrictionEntry* GetEntry(int32_t platoon, int32_t position) const;
    // The position of the first entry of the platoon with exactly that name, or -1.
    int32_t FindActorPosition(int32_t platoon, const KvString& actorName) const;

    KvString mName{"Uninitialized"};
    KvArray<KitRestrictionEntry> mEntries{1};
    // Entry indices by platoon number, in entry order; number 0 is never filled.
    KvArray<int32_t> mPlatoonLists[kPlatoonCount];

protected:
    const char* GetRootName() const override { return "KitRestriction"; }
    const char* GetLogPrefix() const override { return "KitRestriction: "; }
    const char* GetOpenFailText() const override { return "Could not find/parse "; }
    // The Name is an attribute of the root, and every child of the root takes an entry.
    void ReadRoot(const KvXMLTag& root) override;
    void ReadElement(const KvXMLTag& element) override { (void)element; }
    void WriteElements(KvXMLTag& root) const override;

private:
    const KitRestrictionEntry* FindEntry(const KvString& actorName) const;
    void BuildPlatoonLists();
};
