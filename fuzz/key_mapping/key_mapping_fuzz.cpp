// A player's key file ("KeyMapping"), loaded by a mapping whose key names are the input layer's.
// A file that loads is saved, loaded again and saved again: the two files must match and the
// bindings must be the same, in the same order, each of a known action with keys that are no key
// or a key index of the table. The bindings are then applied to the input layer as the mission's
// set applies them. Against the input it is not symmetric: binds without a known action, key
// names this keyboard lacks, elements and attributes of other names and the input's layout are
// not kept, and every "ActionKeys" is written as one.
#include <string>

#include "display/input_impl.h"
#include "display/key_mapping.h"
#include "foundation/files/file_data.h"
#include "foundation/files/file_name.h"
#include "fuzz/fuzz_support.h"
#include "platform/files/path.h"

namespace {

int32_t FzKeysRegister(KvFileData& files, const std::string& name) {
    return files.RegisterPath(KvFileName(PlatGamePath(FzScratchFolder() + "/" + name).c_str()));
}

bool FzSameBindings(const KeyMapping& a, const KeyMapping& b) {
    if (a.GetBindingCount() != b.GetBindingCount()) {
        return false;
    }
    for (int32_t i = 0; i < a.GetBindingCount(); ++i) {
        const KvKeyBinding& x = a.GetBinding(i);
        const KvKeyBinding& y = b.GetBinding(i);
        if (x.mAction != y.mAction || x.mKey1 != y.mKey1 || x.mKey2 != y.mKey2) {
            return false;
        }
    }
    return true;
}

bool FzIsKeyOrNone(int32_t key) {
    return key == -1 || (key >= 0 && key < KvInputImpl::kKeyCount);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FzQuietLog();
    KvInputImpl& input = KvInputImpl::GetInstance();
    static const bool sOpened = input.Initialize(nullptr);
    FzCheck(sOpened, "the input layer opens without a window");
    KvFileData files;
    FzWriteScratch("in.keys", data, size);
    KeyMapping mapping;
    mapping.BuildActionTable(&input);
    if (!mapping.Load(FzKeysRegister(files, "in.keys"))) {
        FzCheck(mapping.GetBindingCount() == 0, "a refused file leaves no bindings");
        return 0;
    }
    for (int32_t i = 0; i < mapping.GetBindingCount(); ++i) {
        const KvKeyBinding& binding = mapping.GetBinding(i);
        FzCheck(mapping.GetActionName(binding.mAction).Length() > 0, "every binding is of a known action");
        FzCheck(FzIsKeyOrNone(binding.mKey1) && FzIsKeyOrNone(binding.mKey2),
                "every key is no key or an index");
    }
    FzCheck(mapping.Save(FzKeysRegister(files, "first.keys")), "a loaded mapping is saved");
    KeyMapping again;
    again.BuildActionTable(&input);
    FzCheck(again.Load(FzKeysRegister(files, "first.keys")), "a saved mapping loads");
    FzCheck(FzSameBindings(mapping, again), "the bindings survive the round trip");
    FzCheck(again.Save(FzKeysRegister(files, "second.keys")), "a loaded mapping is saved again");
    FzCheck(FzReadScratch("first.keys") == FzReadScratch("second.keys"),
            "a mapping saves back to the same file");
    input.ResetBindings();
    for (const KeyMapping::KvActionName& action : KeyMapping::kActions) {
        mapping.ApplyAction(input, action.mNumber, 0x320, -1);
    }
    return 0;
}
