/*
 * Gives menu screens a background image, an optional 3D shell scene behind their controls, and
 * helpers for text, messages and list rows. Read takes in the shell name, and CreateGraphics
 * derives the map file and room name from it. Showing the screen loads the scene, attaches it to
 * the view held by the data manager and starts the camera path; hiding it, releasing graphics or
 * destroying the screen gives the scene back. mShellScene ties these steps together: while it is
 * null, the camera path and the scene rendering are skipped.
 */
#include "ui/screens/ui_screen.h"

#include <string>
#include <vector>

#include "foundation/streams/binary_reader.h"
#include "foundation/streams/binary_writer.h"
#include "foundation/text/str_mgr.h"
#include "framework/interfaces/display_mgr_interface.h"
#include "framework/messages/game_message.h"
#include "framework/messages/game_message_mgr.h"
#include "framework/messages/message_ids.h"
#include "framework/messages/recipient_groups.h"
#include "framework/options/options.h"
#include "render/camera/camera.h"
#include "scene/world/world_room.h"
#include "scene/world/world_scene.h"
#include "state/game_state_mgr.h"
#include "ui/controls/image_box.h"
#include "ui/controls/selector.h"
#include "ui/controls/text_box.h"
#include "ui/framework/text_component.h"
#include "ui/framework/ui_file_fields.h"
#include "ui/managers/oru_ui_data_mgr.h"
#include "ui/managers/oru_ui_mgr.h"
#include "ui/managers/ui_scene_view.h"

namespace {

// A shell map names its camera points from 0 up; a damaged one cannot make the lookup run on.
constexpr int32_t kMaxCameraPoints = 256;

} // namespace

// Covers a screen destroyed while still shown; if the scene was already given back, the pointer is
// null and nothing is released twice.
UIScreen::~UIScreen() {
    ReleaseShellScene();
}

void UIScreen::Read(KvBinaryReader& in) {
    mShellStringId = in.ReadI32();
    KvReadUIWString(in, mShellName);
    // The Ok test keeps an id from a failed read out of the lookup. Without an id, the name stored
    // in the file stands.
    if (mShellStringId != kNoShellString && in.Ok()) {
        if (const KvStrMgr* strings = GetStrMgr()) {
            strings->GetString(mShellName, static_cast<uint32_t>(mShellStringId));
        }
    }
    KvContainer::Read(in);
}

// Fields go out in the order Read takes them: id, name, then the container's part. Changing one
// side means changing the other.
void UIScreen::WriteRecord(KvBinaryWriter& out) const {
    out.WriteI32(mShellStringId);
    // A name that came from the string tables is found again by its id.
    KvWriteUIWString(out, mShellStringId == kNoShellString ? mShellName : KvWString());
    KvContainer::WriteRecord(out);
}

KvWString UIScreen::BackgroundVariant(const KvWString& texture, int32_t shellBackgroundIndex) {
    const char* stem = texture.EqualsUnits(u"main_menu.kvb")   ? "main_menu-0"
                       : texture.EqualsUnits(u"shell_bgd.kvb") ? "shell_bgd-0"
                                                               : nullptr;
    if (!stem) {
        return texture;
    }
    // The index wraps through five images; a stored one out of range still names one of them.
    const int32_t variant = (shellBackgroundIndex % 5 + 5) % 5 + 1;
    // Index 7 gives variant 3 and "main_menu-03.kvb"; index -1 gives variant 5, since adding 5
    // lifts the negative remainder before the second modulo.
    KvWString name(stem);
    name.AppendString(KvWString(std::to_string(variant).c_str()));
    name.AppendString(KvWString(".kvb"));
    return name;
}

void UIScreen::CreateGraphics() {
    const auto* options =
        gKvGameStateMgr ? dynamic_cast<const OruOptions*>(gKvGameStateMgr->GetOptions()) : nullptr;
    const KvWString variant =
        BackgroundVariant(GetTextureName(), options ? options->mShellBackgroundIndex : 0);
    // A replaced name matches neither stem in BackgroundVariant, so a second call leaves it as it
    // is.
    if (!variant.EqualsString(GetTextureName())) {
        SetTextureName(variant);
    }
    KvContainer::CreateGraphics();
    if (mShellName.Length() > 0) {
        const KvString shell = mShellName.ToKvString();
        // A shell name "x" gives the map "x.map" and the room "xroom0". Until this has run, the
        // map file name is empty and LoadShellScene loads nothing.
        mShellMapFile = shell + ".map";
        mShellRoomName = shell + "room0";
    }
}

void UIScreen::ReleaseGraphics() {
    KvContainer::ReleaseGraphics();
    ReleaseShellScene();
}

void UIScreen::RestoreGraphics() {
    KvContainer::RestoreGraphics();
    // The menu view shows one scene: a hidden screen's would take it from the one shown, and
    // loads its own when it is shown.
    if (HasState(kVisible)) {
        LoadShellScene();
    }
}

void UIScreen::LoadShellScene() {
    if (mShellName.Length() == 0 || !gOruUIDataMgr) {
        return;
    }
    // A scene already held is attached again but not loaded again, so each load is matched by one
    // release.
    if (!mShellScene && !mShellMapFile.IsEmpty()) {
        mShellScene = gOruUIDataMgr->LoadShellScene(mShellMapFile);
    }
    if (mShellScene) {
        AttachShellScene();
    }
}

void UIScreen::AttachShellScene() {
    UISceneView* view = gOruUIDataMgr ? gOruUIDataMgr->GetSceneView() : nullptr;
    if (!view || !mShellScene || !mShellScene->mScene) {
        return;
    }
    view->mScene = mShellScene->mScene.get();
    KvWorldRoom* room = OruUIDataMgr::FindShellRoom(*mShellScene, mShellRoomName);
    // If no room has the expected name, the scene's room 0 is used instead.
    view->mSceneHandle = room ? room : mShellScene->mScene->GetRoom(0);
}

void UIScreen::ReleaseShellScene() {
    if (mShellScene && gOruUIDataMgr) {
        gOruUIDataMgr->ReleaseShellScene(mShellScene);
    }
    // Cleared even without a data manager, so later calls see no scene.
    mShellScene = nullptr;
}

void UIScreen::StartCameraPath(float duration) {
    UISceneView* view = gOruUIDataMgr ? gOruUIDataMgr->GetSceneView() : nullptr;
    if (!view || !mShellScene) {
        return;
    }
    const KvString shell = mShellName.ToKvString();
    std::vector<KvVector3> positions;
    std::vector<KvQuaternion> rotations;
    // Points are named by the shell name and a number, such as "x0", "x1". The first one not found
    // ends the path, so points after a gap are not used.
    for (int32_t i = 0; i < kMaxCameraPoints; ++i) {
        KvVector3 position;
        KvQuaternion rotation;
        if (!OruUIDataMgr::FindShellPoint(*mShellScene, shell + std::to_string(i).c_str(), position,
                                          rotation)) {
            break;
        }
        positions.push_back(position);
        rotations.push_back(rotation);
    }
    if (positions.empty()) {
        return;
    }
    // A single point makes a fixed view: the camera is placed there and no keys are made.
    if (positions.size() == 1) {
        view->mPosition = positions[0];
        view->mOrientation = rotations[0];
        return;
    }
    float total = 0.0f;
    for (size_t i = 1; i < positions.size(); ++i) {
        total += (positions[i] - positions[i - 1]).Length();
    }
    view->ClearKeys();
    view->minimum = 0.0f;
    view->maximum = 0.0f;
    float time = 0.0f;
    for (size_t i = 0; i < positions.size(); ++i) {
        // Each key's time grows with the distance covered, which keeps the speed even: legs of 2
        // and 6 units over a duration of 4 put the keys at 0, 1 and 4. If the points coincide,
        // total is 0; the test then avoids a division by zero and leaves every key at 0.
        if (i > 0 && total > 0.0f) {
            time += duration * (positions[i] - positions[i - 1]).Length() / total;
        }
        view->AddPositionKey(time, positions[i]);
        view->AddRotationKey(time, rotations[i]);
    }
    // The range is taken from the keys themselves, so it also fits the case where they are all at
    // time 0.
    view->minimum = view->mPositionKeys.front()->keyTime;
    view->maximum = view->mPositionKeys.back()->keyTime;
    view->kind = UISceneView::kKindLinear;
    view->Start(duration, false);
}

void UIScreen::UpdateChildren() {
    UpdateChildrenOverScene(mShellScene != nullptr);
}

void UIScreen::Draw() {
    if (HasState(kVisible)) {
        KvContainer::Draw();
    }
}

void UIScreen::SetVisible(bool on) {
    if (HasState(kVisible) == on) {
        return;
    }
    KvContainer::SetVisible(on);
    // A menu is worked with the mouse; the game behind it is not.
    if (gOruUIMgr) {
        gOruUIMgr->SetCursorVisible(on ? 1 : 0);
    }
    if (on) {
        // Loading comes first because StartCameraPath looks its points up in the loaded scene.
        LoadShellScene();
        if (mShellScene) {
            StartCameraPath();
        }
    } else {
        ReleaseShellScene();
    }
}

void UIScreen::ProcessMessage(KvGameMessage* message) {
    if (!message) {
        return;
    }
    switch (message->GetId()) {
    case kMsgID_Activated:
        // Every other activation is the derived screen's to act on; none goes to the parent.
        if (const KvComponent* control = KvUIComponentParam(message, 0);
            control && control->GetName().EqualsUnits(u"PDA_CENTER")) {
            KvGameMessage* escape = KvGameMessage::Create(kMsgID_EscapeKey);
            escape->AddBool(false);
            PostToLocalPlayer(escape);
        }
        break;
    // Accept and Back are virtual, so these messages reach a derived screen's own versions, as in
    // SPTraining.
    case kMsgID_Accept:
        Accept();
        break;
    case kMsgID_Back:
        Back();
        break;
    default:
        KvContainer::ProcessMessage(message);
        break;
    }
}

void UIScreen::Back() {
    KvComponent* opener = GetOpener();
    // With no opener, or one that has no parent, the screen stays open, because this returns
    // before CloseSelf.
    if (!opener || !opener->GetParent()) {
        return;
    }
    CloseSelf();
    OpenScreen(opener->GetName(), true);
}

// Handles the two text control classes; a null control or one of another class fails both casts
// and is ignored.
void UIScreen::SetControlText(KvComponent* control, const KvWString& text) {
    if (auto* line = dynamic_cast<UITextComponent*>(control)) {
        line->SetText(text);
    } else if (auto* box = dynamic_cast<UITextBox*>(control)) {
        box->SetText(text);
    }
}

KvWString UIScreen::GetControlText(const KvComponent* control) {
    if (const auto* line = dynamic_cast<const UITextComponent*>(control)) {
        return line->GetText();
    }
    if (const auto* box = dynamic_cast<const UITextBox*>(control)) {
        return box->GetText();
    }
    return KvWString();
}

void UIScreen::ClearSelection(KvComponent* text, UIImageBox* picture) {
    SetControlText(text, KvWString());
    if (picture) {
        picture->ClearImage();
    }
}

void UIScreen::EnableChild(const char* name, bool on) {
    if (KvComponent* child = FindChildA(name)) {
        child->SetState(kEnabled, on);
    }
}

// Takes over the caller's reference and drops it even when there is no message manager, so the
// caller must not use the message afterwards. The message must not be null.
void UIScreen::PostToLocalPlayer(KvGameMessage* message) {
    message->SetRecipient(KvLocalPlayerSlot());
    if (gKvGameMessageMgr) {
        gKvGameMessageMgr->Post(message, 0);
    }
    message->RemoveRef();
}

bool UIScreen::NameStartsWith(const KvWString& name, std::u16string_view prefix) {
    const char16_t* units = name.Units();
    // A name shorter than the prefix does not match, and case counts: "TRAINING4" starts with
    // "TRAINING", "TRAIN" does not.
    return units && std::u16string_view(units).substr(0, prefix.size()) == prefix;
}

int32_t UIScreen::ActivatedRow(const UISelector* list, const KvComponent& row, size_t entries) {
    // The value is layout data: a row that is no slot of the page, or past the list, selects nothing.
    const uint32_t slot = row.GetStyle();
    if (!list || slot >= static_cast<uint32_t>(list->GetShownSlots())) {
        return -1;
    }
    // Added in 64 bits so that a large offset cannot overflow. Offset 10 and slot 3 give entry 13
    // in a list of 20, but -1 in a list of 12.
    const int64_t absolute = int64_t{list->mPageOffset} + slot;
    return absolute >= 0 && static_cast<uint64_t>(absolute) < entries ? static_cast<int32_t>(absolute) : -1;
}

void UIScreen::ResetList(UISelector& list, const char* firstRow) {
    list.mPageOffset = 0;
    list.mCursor = 0;
    list.SetFirstSlotName(KvWString(firstRow));
    list.ClearItems();
}

// Draws the scene between the first child in z order and the rest, so that child lies behind it
// and the others in front.
void UIScreen::UpdateChildrenOverScene(bool withScene) {
    const auto renderScene = [] {
        if (!gOruUIDataMgr || !gOruUIDataMgr->GetSceneView()) {
            return;
        }
        gOruUIDataMgr->GetSceneView()->Render();
        // The controls draw through the interface's camera again.
        if (KvCamera* overlay = gIOruDisplayMgr->GetOverlayCamera()) {
            overlay->ApplyToRenderer();
        }
    };
    const std::vector<uint8_t>& order = GetZOrder();
    if (order.empty() && withScene) {
        renderScene();
    }
    for (size_t z = 0; z < order.size(); ++z) {
        KvComponent* child = GetChild(order[z]);
        if (child && child->HasState(kVisible)) {
            child->Update();
        }
        // Stands outside the visibility test, so a hidden or missing first child does not keep the
        // scene from being drawn.
        if (z == 0 && withScene) {
            renderScene();
        }
    }
}
