/*
 * Checks the dialog's closing rules and its access to children by name. The fixture builds a
 * dialog and a probe screen as its opener; the probe writes what it hears into mNotes, while a
 * recording message manager keeps the close requests. The first test compares both records after
 * one delivered message, and the second fills the children and types into the entry field.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "framework/messages/game_message.h"
#include "framework/messages/message_ids.h"
#include "testsupport/foundation/log_capture.h"
#include "testsupport/framework/recording_message_mgr.h"
#include "testsupport/ui/ui_builder.h"
#include "testsupport/ui/ui_probe.h"
#include "ui/controls/text_box.h"
#include "ui/controls/text_field.h"
#include "ui/framework/component_factory.h"
#include "ui/framework/framed_container.h"

namespace {

// A dialog ASK holding TEXT1, an entry field EDIT and a button OK, opened by the screen MAIN
// when the test asks for an opener.
class UIDialogBoxTest : public ::testing::Test {
protected:
    // Replaces the dialog and opener of the previous call, so a reference returned earlier must
    // not be used again.
    UIDialogBox& Dialog(bool withOpener, bool keepOpen) {
        mOpener = std::make_unique<TsUIProbeScreen>(&mNotes, "MAIN", 0x93);
        auto dialog = TsUIComponent(kUIType_DialogBox, "ASK", 0, 0, 200, 100);
        dialog->AddChild(TsUIComponent(kUIType_TextBox, "TEXT1", 0x13));
        dialog->AddChild(TsUIComponent(kUIType_TextField, "EDIT", 0x13));
        dialog->AddChild(TsUIComponent(kUIType_Component, "OK", 0x13));
        // The builder returns the dialog under a more general type; the cast relies on
        // kUIType_DialogBox having made a UIDialogBox, and ownership passes to mDialog.
        mDialog.reset(static_cast<UIDialogBox*>(dialog.release()));
        mDialog->SetVisible(true);
        mDialog->SetKeepOpen(keepOpen);
        if (withOpener) {
            mDialog->SetOpener(mOpener.get());
        }
        return *mDialog;
    }
    // Close requests are read from the recorder as text, since no root container is here to carry
    // them out.
    std::vector<std::string> Closes() const {
        std::vector<std::string> closes;
        for (const TsRecordedMessage* close : mMessages.WithId(kMsgID_CloseScreen)) {
            closes.push_back(TsUIMessageText(close->message));
        }
        return closes;
    }

    TsLogCapture mLog;
    TsRecordingMessageMgr mMessages;
    // Declared before the opener that holds its address. Members are destroyed in reverse order,
    // so the dialog goes first, then the opener, then these notes.
    std::vector<std::string> mNotes;
    std::unique_ptr<TsUIProbeScreen> mOpener;
    std::unique_ptr<UIDialogBox> mDialog;
};

KvGameMessage* Activation(KvComponent* component) {
    KvGameMessage* message = KvGameMessage::Create(kMsgID_Activated);
    KvUIAddComponentParam(message, component);
    // This false is the 0 at the end of the expected note "MAIN 180([OK],0)".
    message->AddBool(false);
    return message;
}

TEST_F(UIDialogBoxTest, ActivationAndCancelCloseTheDialogAndTellOnlyItsOpener) {
    // The one close request expected whenever the dialog is not kept open, naming the dialog
    // itself.
    const std::vector<std::string> closed{"182(ASK)"};
    const struct {
        const char* what;
        bool opener, keepOpen;
        uint16_t id;
        std::vector<std::string> openerHears;
        std::vector<std::string> closes;
    } cases[] = {
        {"an activation without an opener closes and goes nowhere",
         false,
         false,
         kMsgID_Activated,
         {},
         closed},
        {"an activation reaches the opener, then the dialog closes",
         true,
         false,
         kMsgID_Activated,
         {"MAIN 180([OK],0)"},
         closed},
        {"kept open: the opener hears it and the dialog stays",
         true,
         true,
         kMsgID_Activated,
         {"MAIN 180([OK],0)"},
         {}},
        {"cancel closes, telling nobody", true, false, kMsgID_Back, {}, closed},
        {"kept open: cancel does nothing", true, true, kMsgID_Back, {}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The cases share one fixture, so both records are emptied first; otherwise a case would
        // also see the notes and closes of those before it.
        mNotes.clear();
        mMessages.Clear();
        UIDialogBox& dialog = Dialog(c.opener, c.keepOpen);
        // The activation carries the dialog's own OK button, which lets the opener's note prove
        // that the component arrived along with the message.
        TsDeliver(dialog, c.id == kMsgID_Activated ? Activation(dialog.FindChild(u"OK"))
                                                   : KvGameMessage::Create(kMsgID_Back));
        EXPECT_EQ(mNotes, c.openerHears);
        EXPECT_EQ(Closes(), c.closes);
    }
}

TEST_F(UIDialogBoxTest, TextsAndTheEntryFieldAreFilledByNameAndMissingOnesSkipped) {
    UIDialogBox& dialog = Dialog(true, false);
    // Only TEXT1 exists in this dialog, so the second and third texts have nowhere to go and the
    // call must simply get past them.
    dialog.SetTexts(KvWString("Quit?"), KvWString("two"), KvWString("three"));
    EXPECT_EQ(static_cast<UITextBox*>(dialog.FindChild(u"TEXT1"))->GetText(), KvWString("Quit?"));
    EXPECT_EQ(dialog.FindChild(u"TEXT2"), nullptr);

    auto* edit = static_cast<UITextField*>(dialog.FindChild(u"EDIT"));
    // Text is put in first so that the empty result below can come only from ClearEdit.
    edit->SetText(KvWString("old"));
    dialog.ClearEdit();
    EXPECT_EQ(edit->GetText().Length(), 0);
    // The limit is two and three characters are typed, so "ab" at the end shows that the third was
    // turned away.
    dialog.SetEditMaxLength(2);
    EXPECT_EQ(edit->GetMaxLength(), 2);
    dialog.ClickEdit();
    EXPECT_EQ(dialog.GetTextInputTarget(), edit) << "the click makes the field the dialog's typing target";
    EXPECT_TRUE(edit->IsEditing());
    for (int32_t c : {'a', 'b', 'c'}) {
        edit->HandleChar(c);
    }
    EXPECT_EQ(edit->GetText(), KvWString("ab"));
}

} // namespace
