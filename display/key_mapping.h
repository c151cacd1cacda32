#pragma once

#include <cstdint>

#include "data/files/xml_data_file.h"
#include "foundation/containers/array.h"
#include "foundation/containers/map.h"
#include "foundation/strings/string.h"

class IKvInput;

// One binding of a key mapping: an action and up to two key indices; -1 for none.
struct KvKeyBinding {
    int32_t mAction = -1;
    int32_t mKey1 = -1;
    int32_t mKey2 = -1;
};

// The player's key mapping, kept in a key file of its own (root "KeyMapping"): bindings in file
// order, each naming an action and up to two keys. The file names actions and keys; the game
// knows them as action numbers (the id of the message an action posts) and key indices, through
// the name tables that BuildActionTable fills once the keyboard has its names. Names compare byte
// for byte. A key name that the keyboard layout in use does not have loads as no key.
class KeyMapping : public XMLDataFile {
public:
    struct KvActionName {
        const char* mName;
        int32_t mNumber;
    };
    // Every action a key file may name, in the order the table is built.
    static constexpr int32_t kActionCount = 69;
    static const KvActionName kActions[kActionCount];

    KeyMapping() = default;
    // Version, file name, bindings and the four name tables.
    void CopyFrom(const KeyMapping& other);

    // Version 1.0 and no bindings; the name tables stay.
    void Reset() override;

    void AddBinding(int32_t key1, int32_t key2, int32_t action);
    // The first binding of the action takes the keys; false when the action has none.
    bool SetBindingKeys(int32_t action, int32_t key1, int32_t key2);
    // The first binding of the action; false when there is none.
    bool FindBinding(int32_t action, int32_t& key1, int32_t& key2) const;
    // Binds the first binding's keys of the action in the device layer.
    void ApplyAction(IKvInput& device, int32_t action, uint32_t flags, int32_t releaseAction) const;
    // Fills the name tables: the action table, the keyboard's names of key indices 63-189 as
    // the device reports them, then the mouse buttons' and the wheel's fixed names. A name two
    // keys share selects the lower key index.
    void BuildActionTable(const IKvInput* device);

    int32_t GetBindingCount() const { return mBindings.GetCount(); }
    // An empty binding for an index past the bindings.
    const KvKeyBinding& GetBinding(int32_t index) const;
    // Empty when the number has no name; -1 when the name is no action's or key's.
    KvString GetActionName(int32_t action) const;
    int32_t FindAction(const KvString& name) const;
    KvString GetKeyName(int32_t key) const;
    int32_t FindKey(const KvString& name) const;

    // A bind naming no action of the table is skipped, and a key name this keyboard lacks loads as
    // no key, each with a line naming the file; the rest of the file loads.
    bool Load(int32_t fileId) override;
    using XMLDataFile::Save;

protected:
    const char* GetRootName() const override { return "KeyMapping"; }
    const char* GetLogPrefix() const override { return "KeyMapping: "; }
    void ReadElement(const KvXMLTag& element) override;
    void WriteElements(KvXMLTag& root) const override;
    bool IsSettingsFile() const override { return true; }

private:
    void ReadBind(const KvXMLTag& bind);

    KvString mLoadingPath;
    KvArray<KvKeyBinding> mBindings{1};
    KvMap<int32_t, KvString> mActionNames;
    KvMap<KvString, int32_t> mActionNumbers;
    KvMap<int32_t, KvString> mKeyNames;
    KvMap<KvString, int32_t> mKeyIndices;
};
