/*
 * Applies the key file selected in the list, or deletes it once the question is answered with YES.
 * ActivatedControl filters each message first, and only a control it returns is matched by name
 * here.
 */
#include "ui/screens/load_keys_dialog.h"

#include "framework/interfaces/input_mgr_interface.h"
#include "framework/messages/game_message.h"
#include "framework/messages/message_ids.h"
#include "framework/options/options.h"
#include "ui/screens/options_screen.h"
#include "ui/screens/ui_screen.h"

void UILoadKeysDialog::ProcessMessage(KvGameMessage* message) {
    KvComponent* control = ActivatedControl(message);
    if (!control) {
        return;
    }
    const KvWString& name = control->GetName();
    if (name.EqualsUnits(u"LOAD")) {
        const KvFileName* file = SelectedFile();
        if (!file) {
            return;
        }
        // The mapping is loaded before LoadCurrentBindings runs below, so that the input page
        // lists the new bindings and not the former ones.
        gIOruInputMgr->LoadKeyMapping(*file);
        UIOptionsScreen* options = GetOptionsScreen();
        if (OruOptions* edit = options ? options->GetEditOptions() : nullptr) {
            edit->mDefaultKeyMappingFilename = PathOf(file->GetFileName());
        }
        if (options) {
            options->LoadCurrentBindings();
        }
        CloseSelf();
    } else if (name.EqualsUnits(u"DELETE")) {
        if (SelectedFile()) {
            Ask(kDeleteText);
        }
    } else if (name.EqualsUnits(u"YES")) {
        DeleteSelected();
    } else if (UIScreen::NameStartsWith(name, u"SAVE")) {
        SelectRow(*control);
    }
}
