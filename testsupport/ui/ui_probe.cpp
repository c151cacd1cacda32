/*
 * Writes down what reaches a component so that a test can compare whole sequences as text. Both
 * probe classes append to a list owned by the test, which must outlive them; several probes
 * sharing one list show the order of events between them.
 */
#include "testsupport/ui/ui_probe.h"

#include "foundation/memory/class_ids.h"
#include "framework/messages/game_message.h"
#include "testsupport/foundation/text.h"

namespace {

std::string TsUIName(const KvComponent& component) {
    return TsText(component.GetName().ToKvString());
}

} // namespace

std::string TsUIMessageText(const KvGameMessage* message) {
    std::string text = std::to_string(message->GetId()) + "(";
    for (int32_t i = 0; i < message->GetParamCount(); ++i) {
        const KvObject* param = message->GetParam(i);
        if (i > 0) {
            text += ",";
        }
        // Components are caught before the switch, since they are shown by name and have no value
        // to print.
        if (const auto* component = dynamic_cast<const KvComponent*>(param)) {
            text += "[" + TsUIName(*component) + "]";
            continue;
        }
        switch (param->GetTypedClassId()) {
        case kClassId_KvUIStr:
            text += TsText(KvWString::KvWStringUnits(param->GetUIStr()).ToKvString());
            break;
        case kClassId_KvBool:
            text += param->GetBool() ? "1" : "0";
            break;
        case kClassId_KvInt:
            text += std::to_string(param->GetInt());
            break;
        case kClassId_KvChar:
            text += std::to_string(param->GetChar());
            break;
        default:
            // Any other class is read as a long, so only numeric parameters belong here.
            text += std::to_string(param->GetLong());
            break;
        }
    }
    return text + ")";
}

TsUIProbe::TsUIProbe(std::vector<std::string>* notes, const char* name, uint32_t state) : mNotes(notes) {
    SetName(KvWString(name));
    SetStateWord(state);
}

void TsUIProbe::ProcessMessage(KvGameMessage* message) {
    // The note is written before handling, so messages set off by the handling are listed after
    // their cause.
    mNotes->push_back(TsUIName(*this) + " " + TsUIMessageText(message));
    KvComponent::ProcessMessage(message);
}

void TsUIProbe::SetState(uint32_t mask, bool on) {
    // Comparing before and after notes real changes only: pressing twice gives a single
    // "+pressed", and masks that leave the pressed bit alone give nothing.
    const bool wasPressed = HasState(kPressed);
    KvComponent::SetState(mask, on);
    if (HasState(kPressed) != wasPressed) {
        mNotes->push_back(TsUIName(*this) + (wasPressed ? " -pressed" : " +pressed"));
    }
}

void TsUIProbe::OnFocus(bool gained) {
    mNotes->push_back(TsUIName(*this) + (gained ? " focus" : " blur"));
}

TsUIProbeScreen::TsUIProbeScreen(std::vector<std::string>* notes, const char* name, uint32_t state)
    : mNotes(notes) {
    SetName(KvWString(name));
    SetStateWord(state);
}

void TsUIProbeScreen::ProcessMessage(KvGameMessage* message) {
    mNotes->push_back(TsUIName(*this) + " " + TsUIMessageText(message));
    KvContainer::ProcessMessage(message);
}

void TsUIProbeScreen::Draw() {
    ++mDraws;
    KvContainer::Draw();
}
