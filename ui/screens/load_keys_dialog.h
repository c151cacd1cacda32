#pragma once

#include <cstdint>

#include "ui/screens/key_files_dialog.h"

class KvGameMessage;

// "LOAD_KEYS" (UI type 55): the selected key file becomes the current key mapping and the
// options' key file, and the input page lists its bindings.
class UILoadKeysDialog : public UIKeyFilesDialog {
public:
    static constexpr uint8_t kUIType = 55;

    void ProcessMessage(KvGameMessage* message) override;

protected:
    const char16_t* UseButtonName() const override { return u"LOAD"; }
};
