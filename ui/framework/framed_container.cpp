/*
 * Lays out panels as nine textured quads and runs the dialogs built on them. Read turns the
 * record's pixel frames into texture fractions, and UpdateGraphics later combines these with the
 * panel's position, size and style to fill the mesh. The corner size is static, so reading one
 * framed container also changes what the others use at their next UpdateGraphics. A dialog's
 * activation, cancel and timer all end in CloseSelf, and its timer has to be set before it is
 * shown if the cursor is to be left alone.
 */
#include "ui/framework/framed_container.h"

#include "foundation/diagnostics/log_stream.h"
#include "foundation/streams/binary_reader.h"
#include "framework/messages/game_message.h"
#include "framework/messages/message_ids.h"
#include "framework/objects/clock.h"
#include "render/objects/color_mesh.h"
#include "render/renderer/renderer.h"
#include "ui/controls/text_box.h"
#include "ui/controls/text_field.h"
#include "ui/framework/font_mgr.h"
#include "ui/managers/oru_ui_mgr.h"

namespace {

const KvUIRect kWholeFrameTexture{0.0f, 0.0f, 1.0f, 1.0f};

// Swapping two opposite edges makes the texture run backwards over an unchanged screen rectangle,
// so left 0.25 and right 0.5 become 0.5 and 0.25. One stored corner or edge can thus serve both
// sides of the panel.
KvUIRect MirroredAcross(const KvUIRect& r) {
    return {r.mRight, r.mTop, r.mLeft, r.mBottom};
}

KvUIRect MirroredDown(const KvUIRect& r) {
    return {r.mLeft, r.mBottom, r.mRight, r.mTop};
}

KvUIRect MirroredBoth(const KvUIRect& r) {
    return {r.mRight, r.mBottom, r.mLeft, r.mTop};
}

// A corner of damaged frame numbers is no corner rather than a size past any screen.
int32_t CornerSide(float from, float to) {
    const float side = to - from;
    // Written as a negated test so that a NaN side also yields 0; a plain side <= 0 would let it
    // through to the cast.
    if (!(side > 0.0f)) {
        return 0;
    }
    // The limit is applied before the cast, since converting a float too large for int32_t is
    // undefined.
    return side >= static_cast<float>(kUIMaxExtent) ? kUIMaxExtent : static_cast<int32_t>(side);
}

uint32_t CurrentMs() {
    return gKvClock ? gKvClock->GetRealMs() : 0;
}

} // namespace

int32_t UIFramedContainer::sCornerWidth = 0;
int32_t UIFramedContainer::sCornerHeight = 0;

UIFramedContainer::UIFramedContainer() {
    mQuadCount = kPieces;
    mTextureFrames.fill(kWholeFrameTexture);
}

UIFramedContainer::~UIFramedContainer() = default;

void UIFramedContainer::Read(KvBinaryReader& in) {
    // Taken before the base class reads, so the log line gives the start of the record and not its
    // end.
    const size_t at = in.Position();
    KvContainer::Read(in);
    const std::vector<KvUIRect>& frames = GetFrames();
    if (!frames.empty()) {
        sCornerWidth = CornerSide(frames[0].mLeft, frames[0].mRight);
        sCornerHeight = CornerSide(frames[0].mTop, frames[0].mBottom);
    }
    if (frames.size() < kFrames && in.Ok()) {
        KvLog("UIFramedContainer::Read: [", in.Source(), "] [", GetName(), "] at offset ", at, " has ",
              frames.size(), " frames, fewer than ", kFrames, "; the missing ones show the whole texture");
    }
    const float w = GetTextureWidth();
    const float h = GetTextureHeight();
    mTextureFrames.fill(kWholeFrameTexture);
    for (uint32_t i = 0; i < kFrames && i < frames.size(); ++i) {
        const KvUIRect& f = frames[i];
        // Without a usable texture size the frame stays the whole texture, which avoids a division
        // by zero. With a width of 64, a frame from 8 to 16 pixels becomes 0.125 to 0.25.
        if (w > 0.0f && h > 0.0f) {
            mTextureFrames[i] = {f.mLeft / w, f.mTop / h, f.mRight / w, f.mBottom / h};
        }
    }
}

void UIFramedContainer::UpdateGraphics() {
    if (!mMesh || !gKvRenderer || gKvRenderer->GetWidth() == 0 || gKvRenderer->GetHeight() == 0) {
        return;
    }
    // Positions and sizes become fractions of the screen: at a width of 800, an x of 100 pixels
    // becomes 0.125.
    const float xs = 1.0f / static_cast<float>(gKvRenderer->GetWidth());
    const float ys = 1.0f / static_cast<float>(gKvRenderer->GetHeight());
    const float x = static_cast<float>(GetX()) * xs;
    const float y = static_cast<float>(GetY()) * ys;
    const float w = static_cast<float>(GetWidth()) * xs;
    const float h = static_cast<float>(GetHeight()) * ys;
    const float cw = static_cast<float>(sCornerWidth) * xs;
    const float ch = static_cast<float>(sCornerHeight) * ys;
    const KvColor color = GetListColor(0);
    const KvUIRect& f0 = mTextureFrames[0];
    const KvUIRect& f1 = mTextureFrames[1];
    const KvUIRect* a = &f0;
    const KvUIRect* b = &f0;
    // The style swaps in the alternative corner at the top only: 1 for both, 2 for the left, 3 for
    // the right. The bottom corners keep frame 0 in each style.
    switch (GetStyle()) {
    case 1:
        a = b = &f1;
        break;
    case 2:
        a = &f1;
        break;
    case 3:
        b = &f1;
        break;
    default:
        break;
    }
    // The order is four corners, top and bottom edges, side edges, centre. The centre must stay
    // last, because the loop below picks it out by index for its different colour.
    const struct {
        KvUIRect screen;
        KvUIRect texture;
    } pieces[kPieces] = {
        {{x, y, x + cw, y + ch}, *a},
        {{x + w - cw, y, x + w, y + ch}, MirroredAcross(*b)},
        {{x, y + h - ch, x + cw, y + h}, MirroredDown(f0)},
        {{x + w - cw, y + h - ch, x + w, y + h}, MirroredBoth(f0)},
        {{x + cw, y, x + w - cw, y + ch}, mTextureFrames[3]},
        {{x + cw, y + h - ch, x + w - cw, y + h}, MirroredDown(mTextureFrames[3])},
        {{x, y + ch, x + cw, y + h - ch}, mTextureFrames[2]},
        {{x + w - cw, y + ch, x + w, y + h - ch}, MirroredAcross(mTextureFrames[2])},
        {{x + cw, y + ch, x + w - cw, y + h - ch}, mTextureFrames[4]},
    };
    const KvColor leaveColours(0.0f, 0.0f, 0.0f, 0.0f);
    for (uint32_t k = 0; k < kPieces; ++k) {
        // Each piece takes the next four and the next two places in the offsets, so piece 3 starts
        // at 12 and 6 and none overlaps another.
        SetQuad(pieces[k].screen, pieces[k].texture, 4 * k, 2 * k, k + 1 < kPieces ? color : leaveColours);
    }
    mMesh->mGeometryDirty = 1;
}

UIDialogBox::UIDialogBox() = default;

UIDialogBox::~UIDialogBox() = default;

void UIDialogBox::Read(KvBinaryReader& in) {
    UIFramedContainer::Read(in);
    SetVisible(false);
}

bool UIDialogBox::CloseWhenDue() {
    // Zero means no timer. The deadline itself is not yet late: set for 500 ms at time 1000, the
    // dialog is still up at 1500 and closes at 1501.
    if (mAutoCloseTime == 0 || CurrentMs() <= mAutoCloseTime) {
        return false;
    }
    // Once: the close is on its way, and a dialog opened again later starts without a timer.
    mAutoCloseTime = 0;
    CloseSelf();
    return true;
}

void UIDialogBox::Update() {
    if (CloseWhenDue()) {
        return;
    }
    UIFramedContainer::Update();
}

void UIDialogBox::Draw() {
    if (CloseWhenDue()) {
        return;
    }
    FontMgr::Instance().FlushText(GetUICamera());
    UIFramedContainer::Draw();
}

void UIDialogBox::SetVisible(bool on) {
    UIFramedContainer::SetVisible(on);
    // A dialog with a timer running does not ask for the cursor. Hiding a dialog leaves the cursor
    // as it is.
    if (on && mAutoCloseTime == 0 && gOruUIMgr) {
        gOruUIMgr->SetCursorVisible(1);
    }
}

void UIDialogBox::ProcessMessage(KvGameMessage* message) {
    if (!message) {
        return;
    }
    switch (message->GetId()) {
    case kMsgID_Activated:
        // The opener handles the activation before the close is requested, so it hears of the
        // choice first, and it hears it even when the dialog is kept open.
        if (KvComponent* opener = GetOpener()) {
            opener->ProcessMessage(message);
        }
        if (!mKeepOpen) {
            CloseSelf();
        }
        return;
    // A cancel goes neither to the opener nor to the base class.
    case kMsgID_Back:
        if (!mKeepOpen) {
            CloseSelf();
        }
        return;
    default:
        UIFramedContainer::ProcessMessage(message);
        return;
    }
}

void UIDialogBox::SetTexts(const KvWString& text1, const KvWString& text2, const KvWString& text3) {
    const char16_t* names[] = {u"TEXT1", u"TEXT2", u"TEXT3"};
    const KvWString* texts[] = {&text1, &text2, &text3};
    for (int i = 0; i < 3; ++i) {
        // The cast gives null both for a missing child and for one that is not a text box, so
        // either is passed over.
        if (auto* box = dynamic_cast<UITextBox*>(FindChild(names[i]))) {
            box->SetText(*texts[i]);
        }
    }
}

void UIDialogBox::ClickEdit() {
    if (KvComponent* edit = FindChild(u"EDIT")) {
        ClickChild(edit);
    }
}

void UIDialogBox::ClearEdit() {
    if (auto* edit = dynamic_cast<UITextBox*>(FindChild(u"EDIT"))) {
        edit->SetText(KvWString());
    }
}

void UIDialogBox::SetEditMaxLength(int32_t limit) {
    KvComponent* edit = FindChild(u"EDIT");
    // The two kinds of entry control are tried in turn because each is asked through its own type;
    // for a child of neither kind the limit is dropped.
    if (auto* field = dynamic_cast<UITextField*>(edit)) {
        field->SetMaxLength(limit);
    } else if (auto* box = dynamic_cast<UIEditBox*>(edit)) {
        box->SetMaxLength(limit);
    }
}

void UIDialogBox::SetAutoClose(uint32_t milliseconds) {
    mAutoCloseTime = CurrentMs() + milliseconds;
}
