/*
 * Translates between the names in a key file and the numbers the game uses, holding the bindings
 * as an ordered list. The name tables must be filled by BuildActionTable or CopyFrom before a file
 * is read or written; with empty tables each bind is skipped on reading and left out on writing.
 * ReadElement hands each bind to ReadBind, which looks its names up, and WriteElements turns the
 * numbers back into names. Searches by action run from the front of the list, so the earliest of
 * several bindings counts.
 */
#include "display/key_mapping.h"

#include "foundation/diagnostics/log_stream.h"
#include "foundation/xml/xml_tag.h"
#include "framework/managers/input_device.h"

// The size is fixed by kActionCount: an extra entry does not compile, but a missing one leaves a
// null name that BuildActionTable would pass on. Change both together, and keep names and numbers
// unique so that the two lookup directions agree.
const KeyMapping::KvActionName KeyMapping::kActions[kActionCount] = {
    {"use_item", 11},
    {"run", 12},
    {"change_magazine", 205},
    {"forward", 1},
    {"backward", 2},
    {"sidestep_left", 3},
    {"sidestep_right", 4},
    {"toggle_stance", 20},
    {"peek_left", 14},
    {"peek_right", 15},
    {"select_0", 198},
    {"select_1", 199},
    {"select_2", 200},
    {"select_3", 201},
    {"select_4", 202},
    {"select_next_item", 203},
    {"toggle_night_vision", 211},
    {"weapon_zoom_in", 206},
    {"weapon_zoom_out", 207},
    {"analog_zoom_in", 208},
    {"analog_zoom_out", 215},
    {"perform_action", 18},
    {"shuffle", 13},
    {"next_selective", 204},
    {"map_zoom_in", 470},
    {"map_zoom_out", 471},
    {"chat", 169},
    {"team_chat", 195},
    {"toggle_console", 174},
    {"toggle_debug", 476},
    {"toggle_camera", 104},
    {"quick_save", 61},
    {"quick_load", 62},
    {"toggle_minimap", 509},
    {"toggle_soldier_panel", 474},
    {"toggle_weapon_panel", 475},
    {"toggle_action_interface", 112},
    {"leaderboard", 506},
    {"command_mode", 467},
    {"map_fullscreen", 468},
    {"screenshot", 111},
    {"escape", 466},
    {"chat_msg_00", 479},
    {"chat_msg_01", 480},
    {"chat_msg_02", 481},
    {"chat_msg_03", 482},
    {"chat_msg_04", 483},
    {"chat_msg_05", 484},
    {"chat_msg_06", 485},
    {"chat_msg_07", 486},
    {"chat_msg_08", 487},
    {"chat_msg_09", 488},
    {"follow_team_alpha", 227},
    {"follow_team_bravo", 228},
    {"follow_team_charlie", 229},
    {"all_teams_hold", 221},
    {"all_teams_advance", 222},
    {"all_teams_advance_at_all_costs", 223},
    {"all_teams_recon", 224},
    {"all_teams_engage", 225},
    {"all_teams_suppress", 226},
    {"toggle_movement_ROE", 510},
    {"toggle_combat_ROE", 511},
    {"toggle_formation", 512},
    {"toggle_ambient", 108},
    {"obstacle_map", 469},
    {"follow_next_team_member", 27},
    {"follow_last_team_member", 28},
    {"toggle_renderer_fill_mode", 107},
};

namespace {

template <typename K, typename T> void KmCopyMap(KvMap<K, T>& target, const KvMap<K, T>& source) {
    target.Clear();
    for (const auto& pair : source) {
        target.Insert(pair.mKey, pair.mValue);
    }
}

// GetBinding returns a reference, so its answer for a bad index needs an object that outlives the
// call.
const KvKeyBinding kKmNoBinding;

} // namespace

void KeyMapping::CopyFrom(const KeyMapping& other) {
    // Without this check a self-copy would lose the name tables, because KmCopyMap clears the
    // target before it reads the source.
    if (this == &other) {
        return;
    }
    mVersionNumber = other.mVersionNumber;
    mFileName = other.mFileName;
    mBindings = other.mBindings;
    KmCopyMap(mActionNames, other.mActionNames);
    KmCopyMap(mActionNumbers, other.mActionNumbers);
    KmCopyMap(mKeyNames, other.mKeyNames);
    KmCopyMap(mKeyIndices, other.mKeyIndices);
}

void KeyMapping::Reset() {
    mVersionNumber = 1.0f;
    mBindings.SetSize(0);
}

// Takes the keys before the action, the reverse of SetBindingKeys. Nothing looks for duplicates: a
// second binding of an action goes to the end, where FindBinding does not reach it while the first
// exists.
void KeyMapping::AddBinding(int32_t key1, int32_t key2, int32_t action) {
    KvKeyBinding binding;
    binding.mAction = action;
    binding.mKey1 = key1;
    binding.mKey2 = key2;
    mBindings.Add(binding);
}

bool KeyMapping::SetBindingKeys(int32_t action, int32_t key1, int32_t key2) {
    for (int32_t i = 0; i < mBindings.GetCount(); ++i) {
        if (mBindings[i].mAction == action) {
            mBindings[i].mKey1 = key1;
            mBindings[i].mKey2 = key2;
            return true;
        }
    }
    return false;
}

// On false, key1 and key2 keep what the caller put in them.
bool KeyMapping::FindBinding(int32_t action, int32_t& key1, int32_t& key2) const {
    for (int32_t i = 0; i < mBindings.GetCount(); ++i) {
        if (mBindings[i].mAction == action) {
            key1 = mBindings[i].mKey1;
            key2 = mBindings[i].mKey2;
            return true;
        }
    }
    return false;
}

// Adds bindings to the device and removes none, so keys the action had there before are not
// cleared here.
void KeyMapping::ApplyAction(IKvInput& device, int32_t action, uint32_t flags, int32_t releaseAction) const {
    int32_t key1 = -1;
    int32_t key2 = -1;
    if (!FindBinding(action, key1, key2)) {
        return;
    }
    if (key1 != -1) {
        device.SetBinding(key1, action, flags, releaseAction);
    }
    if (key2 != -1) {
        device.SetBinding(key2, action, flags, releaseAction);
    }
}

void KeyMapping::BuildActionTable(const IKvInput* device) {
    mActionNames.Clear();
    mActionNumbers.Clear();
    mKeyNames.Clear();
    mKeyIndices.Clear();
    for (const KvActionName& action : kActions) {
        mActionNames.Insert(action.mNumber, KvString(action.mName));
        mActionNumbers.Insert(KvString(action.mName), action.mNumber);
    }
    const auto addKey = [this](int32_t key, const char* name) {
        mKeyNames.Insert(key, KvString(name));
        mKeyIndices.Insert(KvString(name), key);
    };
    // The keyboard's first: its names follow the layout, and a layout that names a key like a
    // mouse control keeps the key.
    for (int32_t key = 63; key < 190; ++key) {
        // Without a device all 127 keys from 63 to 189 get the empty name, and just the mouse
        // names can then be found. Nameless keys also land in mKeyIndices under the empty text,
        // which is why FindKey refuses it.
        addKey(key, device ? device->GetKeyName(key) : "");
    }
    static const char* const kButtonNames[8] = {"key_mouse1", "key_mouse2", "key_mouse3", "key_mouse4",
                                                "key_mouse5", "key_mouse6", "key_mouse7", "key_mouse8"};
    for (int32_t button = 0; button < 8; ++button) {
        // Button 0 becomes key 54 and button 7 key 61. Index 62 gets no entry, so its name is
        // empty.
        addKey(54 + button, kButtonNames[button]);
    }
    addKey(52, "key_mwheelup");
    addKey(53, "key_mwheeldown");
}

const KvKeyBinding& KeyMapping::GetBinding(int32_t index) const {
    return index >= 0 && index < mBindings.GetCount() ? mBindings[index] : kKmNoBinding;
}

KvString KeyMapping::GetActionName(int32_t action) const {
    KvString name("");
    mActionNames.Lookup(action, name);
    return name;
}

int32_t KeyMapping::FindAction(const KvString& name) const {
    int32_t action = -1;
    mActionNumbers.Lookup(name, action);
    return action;
}

KvString KeyMapping::GetKeyName(int32_t key) const {
    KvString name("");
    mKeyNames.Lookup(key, name);
    return name;
}

int32_t KeyMapping::FindKey(const KvString& name) const {
    int32_t key = -1;
    // No key text of a file selects a key without a name.
    if (name.Length() > 0) {
        mKeyIndices.Lookup(name, key);
    }
    return key;
}

bool KeyMapping::Load(int32_t fileId) {
    // The path is kept just for the length of the base class's load, so that the log lines of
    // ReadBind can name the file.
    mLoadingPath = GetFilePath(fileId);
    const bool loaded = XMLDataFile::Load(fileId);
    mLoadingPath = KvString("");
    return loaded;
}

void KeyMapping::ReadElement(const KvXMLTag& element) {
    if (!element.mName.EqualsChars("ActionKeys")) {
        return;
    }
    for (const KvXMLTag* child = element.mFirstChild; child; child = child->mNextSibling) {
        if (child->mName.EqualsChars("bind")) {
            ReadBind(*child);
        }
    }
}

// Goes over the attributes twice, because key1 or key2 may stand before action and the message
// about a bad key names the action.
void KeyMapping::ReadBind(const KvXMLTag& bind) {
    KvKeyBinding binding;
    bool known = false;
    KvString actionText("");
    for (int32_t i = 0; i < bind.mAttributes.GetCount(); ++i) {
        const KvXMLAttribute& attribute = bind.mAttributes[i];
        if (attribute.mName.EqualsChars("action")) {
            actionText = attribute.mValue;
            const int32_t action = FindAction(attribute.mValue);
            // An unknown name does not undo an earlier known one: run, forward, fly in one bind
            // gives forward, number 1. With no known name at all, the log shows the last text, or
            // an empty one if action is absent.
            if (action != -1) {
                binding.mAction = action;
                known = true;
            }
        }
    }
    if (!known) {
        KvLog(GetLogPrefix(), "skipped the binding of the unknown action \"", actionText, "\" in ",
              mLoadingPath);
        return;
    }
    for (int32_t i = 0; i < bind.mAttributes.GetCount(); ++i) {
        const KvXMLAttribute& attribute = bind.mAttributes[i];
        const bool first = attribute.mName.EqualsChars("key1");
        if (!first && !attribute.mName.EqualsChars("key2")) {
            continue;
        }
        const int32_t key = FindKey(attribute.mValue);
        // Empty text is the normal form of an unbound slot, as WriteElements writes it, so it
        // passes without a log line.
        if (key == -1 && attribute.mValue.Length() > 0) {
            KvLog(GetLogPrefix(), "the key \"", attribute.mValue, "\" of ", GetActionName(binding.mAction),
                  " is no key of this keyboard in ", mLoadingPath, "; it stays unbound");
        }
        // A name that is not found leaves the slot alone, so a repeated key1 with a bad name keeps
        // the key found before it.
        if (key != -1) {
            (first ? binding.mKey1 : binding.mKey2) = key;
        }
    }
    // Added even when neither key was found: the action then has a binding of -1 and -1, and
    // FindBinding still returns true for it.
    mBindings.Add(binding);
}

void KeyMapping::WriteElements(KvXMLTag& root) const {
    KvXMLTag* keys = XMLDataAddElement(root, "ActionKeys");
    for (int32_t i = 0; i < mBindings.GetCount(); ++i) {
        const KvKeyBinding& binding = mBindings[i];
        const KvString action = GetActionName(binding.mAction);
        // Written with an empty name, the binding would be skipped as an unknown action on the
        // next load.
        if (action.Length() == 0) {
            continue;
        }
        KvXMLTag* bind = XMLDataAddElement(*keys, "bind");
        bind->AddAttributeString(KvString("action"), action);
        // A slot of -1 has no entry in the key names and so becomes the empty text, which loads as
        // -1 again.
        bind->AddAttributeString(KvString("key1"), GetKeyName(binding.mKey1));
        bind->AddAttributeString(KvString("key2"), GetKeyName(binding.mKey2));
    }
}
