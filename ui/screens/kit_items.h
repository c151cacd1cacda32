#pragma once

#include <cstdint>

#include "foundation/strings/string.h"
#include "foundation/strings/wide_string.h"

class ActorFile;
class Inventory;
class KvFileName;

// What a menu shows of an item of a kit: its record's display-name and description keys, its
// model, its own data file (whose base name names its picture) and whether it is thrown. The
// pointers are the data manager's records'.
struct UIKitItem {
    const KvString* mNameToken = nullptr;
    const KvString* mDescriptionToken = nullptr;
    const KvFileName* mModel = nullptr;
    const KvFileName* mFile = nullptr;
    bool mThrown = false;
};

// The kit file of that name loaded into `kit`; false when it is not found or does not load.
bool UILoadKit(Inventory& kit, const KvString& name);
// False for an empty slot and for an item whose record the data manager does not hold.
bool UIKitItemOf(const Inventory& kit, int8_t slot, UIKitItem& item);
// A firearm's rounds over its magazines ("180/6"); the count of any other item.
KvWString UIKitCountText(const Inventory& kit, int8_t slot);
// The item's picture: its data file's base name with ".kvb".
KvString UIKitPictureName(const UIKitItem& item);
// The text the string tables hold under a key; empty without them.
KvWString UIKeyText(const KvString& key);
// An actor's shown name: a name that begins with '@' is a key of the string tables. Empty for
// no actor.
KvWString UIActorDisplayName(const ActorFile* actor);
