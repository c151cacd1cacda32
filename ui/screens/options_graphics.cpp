/*
 * Fills the graphics page from a working copy of the options, writes the player's choices back
 * into that copy, and applies what differs once the options are accepted. FindControls has to run
 * first: it keeps the control pointers and the index of each radio group's first child, and builds
 * the mode list. The load methods select radios and the mode row by clicking them, so a loaded
 * choice takes the same way as a player's, through Handle into the copy. LoadChoices belongs
 * before LoadMode, because the selected mode decides which depth radios remain enabled. Missing
 * controls leave their part of the page idle.
 */
#include "ui/screens/options_graphics.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "foundation/text/str_mgr.h"
#include "framework/interfaces/display_mgr_interface.h"
#include "framework/messages/game_message.h"
#include "framework/messages/game_message_mgr.h"
#include "framework/messages/message_ids.h"
#include "framework/options/options.h"
#include "render/device/gl_renderer.h"
#include "state/default_state_mgr.h"
#include "ui/controls/selector.h"
#include "ui/framework/container.h"
#include "ui/framework/text_component.h"
#include "ui/screens/options_screen.h"

namespace {

// The group of the server's players that hears the new particle detail.
constexpr uint8_t kOptGfxEffectsGroup = 1;

// Ties a radio group to its option. The prefix followed by 0 names the first radio, and the radios
// after it must be consecutive children whose names share the prefix, since ClickGroup counts them
// that way.
struct OptGfxGroup {
    const char16_t* mPrefix;
    // Null: the radios stand on the page itself.
    const char16_t* mBox;
    // Handle stores the clicked radio's style here, while loading uses the value as an offset into
    // the group. The depth bits are the exception, as LoadChoices translates them to an offset
    // first.
    int32_t OruOptions::*mOption;
};

// In the order of UIOptionsGraphics::Group.
constexpr OptGfxGroup kOptGfxGroups[UIOptionsGraphics::kGroups] = {
    {u"VEH_SHADOWS", u"GRAPHICS_BOX2", &OruOptions::mVehicleShadowDetail},
    {u"HUMAN_SHADOWS", u"GRAPHICS_BOX2", &OruOptions::mHumanShadowDetail},
    {u"MAP_DETAIL", u"GRAPHICS_BOX3", &OruOptions::mLevelTextureDetail},
    {u"CHAR_DETAIL", u"GRAPHICS_BOX3", &OruOptions::mCharacterTextureDetail},
    {u"EFF_DETAIL", u"GRAPHICS_BOX3", &OruOptions::mEffectTextureDetail},
    {u"PART_DETAIL", nullptr, &OruOptions::mParticleDetail},
    {u"Z_DETAIL", nullptr, &OruOptions::mZBufferBits},
    {u"TREE_DETAIL", u"GRAPHICS_BOX4", &OruOptions::mTreeModelDetail},
    {u"CHARMODEL_DETAIL", u"GRAPHICS_BOX4", &OruOptions::mCharacterModelDetail},
};

// The toggles and what each flips.
struct OptGfxToggle {
    const char16_t* mName;
    uint8_t OruOptions::*mOption;
};
// Handle matches these by their whole name, unlike the radio groups, which it matches by prefix.
constexpr OptGfxToggle kOptGfxToggles[] = {
    {u"MIPMAP", &OruOptions::mDefaultMipMapping},
    {u"COMPRESS_TEX", &OruOptions::mCompressTextures},
    {u"CHARACTERVERTEX", &OruOptions::mCharVertexWeight},
};

// Decides both the colour of "MIPMAP" and whether Handle refuses its change, so that the two
// agree.
bool OptGfxInMission() {
    return gIOruStateMgr->IsMissionPlaying();
}

// Null when there is no renderer or it is of another kind. The mode list then comes out empty and
// the depth radios keep their state.
KvGLRenderer* OptGfxRenderer() {
    return dynamic_cast<KvGLRenderer*>(gKvRenderer);
}

// Decimal digits and the minus sign are plain ASCII, so widening them one by one is enough:
// "MAP_DETAIL" and 0 give "MAP_DETAIL0".
std::u16string OptGfxName(const char16_t* prefix, int32_t n) {
    std::u16string name(prefix);
    for (const char c : std::to_string(n)) {
        name += static_cast<char16_t>(c);
    }
    return name;
}

// A stored gamma as the tens the page steps in; no number shows the middle of the scale.
int32_t OptGfxGammaOf(float gamma) {
    // NaN would pass through the clamp below, and converting it to an integer is undefined.
    if (!std::isfinite(gamma)) {
        return 50;
    }
    // The cast cuts off fractions, so the small addition lifts a product that fell just short:
    // 69.9999 becomes 70.0009 and gives 70, not 69. The bound of 1000 keeps a huge gamma within
    // the integer's range before the cast. The second clamp then brings 0.05 to 10 and 2.0 to 90.
    const float hundredths = std::clamp(gamma * 100.0f + 0.001f, 0.0f, 1000.0f);
    return std::clamp(static_cast<int32_t>(hundredths), UIOptionsGraphics::kLowestGamma,
                      UIOptionsGraphics::kHighestGamma);
}

} // namespace

// The order matters: GroupBox needs mPage, and BuildModes fills mModeList. With no page, each
// pointer becomes null and each first index -1, which the other methods take as nothing to do.
void UIOptionsGraphics::FindControls() {
    mPage = mScreen.GetPage(u"GRAPHICS");
    KvComponent* box = mPage ? mPage->FindChild(u"GRAPHICS_BOX") : nullptr;
    KvContainer* boxContainer = box ? box->AsContainer() : nullptr;
    mModeList = dynamic_cast<UISelector*>(boxContainer ? boxContainer->FindChild(u"GRAPHICS_LIST") : nullptr);
    for (int32_t g = 0; g < kGroups; ++g) {
        const KvContainer* groupBox = GroupBox(static_cast<Group>(g));
        mDetailFirst[g] =
            groupBox ? groupBox->IndexOfChild(OptGfxName(kOptGfxGroups[g].mPrefix, 0).c_str()) : -1;
    }
    mGammaText = mPage ? mPage->FindChild(u"BULLET_TEXT0") : nullptr;
    mBulletHoleText = mPage ? mPage->FindChild(u"BULLET_TEXT1") : nullptr;
    BuildModes();
}

// Null for a group out of range, a missing page or a missing box. A group without a box of its own
// gets the page itself.
KvContainer* UIOptionsGraphics::GroupBox(Group group) const {
    if (!mPage || group < 0 || group >= kGroups) {
        return nullptr;
    }
    if (!kOptGfxGroups[group].mBox) {
        return mPage;
    }
    KvComponent* box = mPage->FindChild(kOptGfxGroups[group].mBox);
    return box ? box->AsContainer() : nullptr;
}

// Keeps mModes, mModeTexts and the list's rows in one order, so that a single index serves all
// three. Filtering and sorting therefore come before the texts and rows are made.
void UIOptionsGraphics::BuildModes() {
    mModes.clear();
    mModeTexts.clear();
    const KvGLRenderer* renderer = OptGfxRenderer();
    const KvGLModeInfo* modes = nullptr;
    uint32_t count = 0;
    if (renderer) {
        renderer->GetModes(&modes, &count);
    }
    for (uint32_t i = 0; modes && i < count; ++i) {
        if (modes[i].mHeight < static_cast<uint32_t>(kLowestModeHeight)) {
            continue;
        }
        const VideoModeEntry mode{static_cast<int32_t>(modes[i].mWidth),
                                  static_cast<int32_t>(modes[i].mHeight),
                                  static_cast<int32_t>(KvGLRenderer::FormatColorBits(modes[i].mFormat))};
        // Two formats of one depth are one choice here.
        const bool listed = std::any_of(mModes.begin(), mModes.end(), [&mode](const VideoModeEntry& m) {
            return m.mWidth == mode.mWidth && m.mHeight == mode.mHeight && m.mBitDepth == mode.mBitDepth;
        });
        if (!listed) {
            mModes.push_back(mode);
        }
    }
    // Depth weighs most, so 1024 by 768 at 16 bits comes before 800 by 600 at 32 bits.
    std::stable_sort(mModes.begin(), mModes.end(), [](const VideoModeEntry& a, const VideoModeEntry& b) {
        if (a.mBitDepth != b.mBitDepth) {
            return a.mBitDepth < b.mBitDepth;
        }
        return a.mWidth != b.mWidth ? a.mWidth < b.mWidth : a.mHeight < b.mHeight;
    });
    const KvStrMgr* strings = GetStrMgr();
    for (const VideoModeEntry& mode : mModes) {
        const KvWString width = KvWString::FromInt(mode.mWidth);
        const KvWString height = KvWString::FromInt(mode.mHeight);
        const KvWString bits = KvWString::FromInt(mode.mBitDepth);
        KvWString text;
        if (strings) {
            strings->FormatString(text, kModeText, width.Units(), height.Units(), bits.Units());
        }
        // Pushed even when there is no string manager and the text is empty, because skipping one
        // would shift the texts against the modes.
        mModeTexts.push_back(text);
    }
    if (!mModeList) {
        return;
    }
    // The name begins with "MODE", the prefix by which Handle recognises a row of this list.
    UIScreen::ResetList(*mModeList, "MODE0");
    for (const KvWString& text : mModeTexts) {
        mModeList->AddItem(text);
    }
}

// Keeps the number in the control's style as well as in its text. Handle reads the style back to
// take the next step, so a number shown in any other way would make the arrows count from an old
// value. The style is unsigned, so callers pass clamped values that are not negative.
void UIOptionsGraphics::ShowNumber(KvComponent* text, int32_t value) {
    if (!text) {
        return;
    }
    text->SetStyle(static_cast<uint32_t>(value));
    UIScreen::SetControlText(text, KvWString::FromInt(value));
}

// The copy itself is not corrected here: with 500 bullet holes stored the page shows 200, and the
// copy changes only when an arrow is clicked.
void UIOptionsGraphics::LoadValues(const OruOptions& edit) {
    ShowNumber(mBulletHoleText, std::clamp(edit.mBulletHoleMax, 0, kMostBulletHoles));
    const int32_t gamma = OptGfxGammaOf(edit.mGamma);
    // The display shows the copy's gamma; one off the scale shows as its nearest end.
    const bool onScale = std::isfinite(edit.mGamma) && edit.mGamma >= 0.1f && edit.mGamma <= 0.9f;
    // A gamma of 0.55 reaches the display unchanged, while 1.2 shows as 90 and sets 0.9.
    gIOruDisplayMgr->SetGamma(onScale ? edit.mGamma : static_cast<float>(gamma) * 0.01f);
    ShowNumber(mGammaText, gamma);
}

// An offset outside the group falls back to the first radio, not to the nearest end: with three
// radios from child 12 on, offset 2 clicks child 14 and offset 5 clicks child 12.
void UIOptionsGraphics::ClickGroup(Group group, int32_t offset) {
    KvContainer* box = GroupBox(group);
    const int32_t first = mDetailFirst[group];
    if (!box || first < 0) {
        return;
    }
    int32_t count = 0;
    while (const KvComponent* radio = box->GetChild(first + count)) {
        if (!UIOptionsScreen::NameStartsWith(radio->GetName(), kOptGfxGroups[group].mPrefix)) {
            break;
        }
        ++count;
    }
    box->ClickComponentAt(first + (offset >= 0 && offset < count ? offset : 0));
}

void UIOptionsGraphics::LoadChoices(const OruOptions& edit) {
    if (!mPage) {
        return;
    }
    for (const OptGfxToggle& toggle : kOptGfxToggles) {
        mScreen.SetToggle(u"GRAPHICS", toggle.mName, edit.*toggle.mOption != 0);
    }
    // These options hold the radio's offset directly. The depth bits need a translation and follow
    // separately.
    for (const Group group :
         {kVehicleShadows, kHumanShadows, kMapDetail, kCharacterDetail, kEffectDetail, kParticleDetail}) {
        ClickGroup(group, edit.*kOptGfxGroups[group].mOption);
    }
    // The depths the last mode shown could not carry must not keep the stored one from being
    // chosen: the mode loaded next decides which stay on.
    if (KvContainer* box = GroupBox(kDepthBits); box && mDetailFirst[kDepthBits] >= 0) {
        for (int32_t k = 0; k < 3; ++k) {
            if (KvComponent* radio = box->GetChild(mDetailFirst[kDepthBits] + k)) {
                radio->SetState(KvComponent::kEnabled, true);
            }
        }
    }
    // The radios stand in the order 32, 24, 16, so 32 gives offset 0, 24 gives 1, and 16 or
    // anything else gives 2. UpdateDepthButtons relies on the same order.
    ClickGroup(kDepthBits, edit.mZBufferBits == 32 ? 0 : edit.mZBufferBits == 24 ? 1 : 2);
    ClickGroup(kTreeDetail, edit.mTreeModelDetail);
    ClickGroup(kCharacterModelDetail, edit.mCharacterModelDetail);
}

// Without a list or modes, neither the index nor the copy changes.
void UIOptionsGraphics::LoadMode(const OruOptions& edit) {
    if (!mModeList || mModes.empty()) {
        return;
    }
    // Stays at the first mode if none matches in width, height and depth together.
    mModeIndex = 0;
    for (size_t i = 0; i < mModes.size(); ++i) {
        if (mModes[i].mWidth == edit.mVideoWidth && mModes[i].mHeight == edit.mVideoHeight &&
            mModes[i].mBitDepth == edit.mVideoBitDepth) {
            mModeIndex = static_cast<int32_t>(i);
            break;
        }
    }
    // At least one row is assumed, so that the cursor cannot become negative below.
    const int32_t rows = std::max(mModeList->GetShownSlots(), 1);
    // Page offset and cursor must add up to the mode's index. With 10 rows, mode 12 gets offset 3
    // and cursor 9, which puts it on the last visible row; mode 4 needs no scrolling and gets
    // offset 0 and cursor 4.
    if (mModeIndex >= rows) {
        mModeList->mPageOffset = mModeIndex - rows + 1;
        mModeList->mCursor = rows - 1;
    } else {
        mModeList->mPageOffset = 0;
        mModeList->mCursor = mModeIndex;
    }
    // The refresh clicks the selected row, whose mode the working copy takes.
    mModeList->Refresh();
    mModeList->UpdateButtons();
}

void UIOptionsGraphics::UpdateMipMapColors() {
    auto* mipMap = dynamic_cast<UITextComponent*>(mPage ? mPage->FindChild(u"MIPMAP") : nullptr);
    if (!mipMap) {
        return;
    }
    const uint32_t color = OptGfxInMission() ? kMipMapFixedColor : kMipMapColor;
    // Each state gets the same colour, so the text looks alike whichever state the control is in.
    for (uint32_t i = 0; i < UITextComponent::kStateColors; ++i) {
        mipMap->SetStateColorRef(i, color);
    }
}

// Reached from Handle, both for a player's click and for the click that LoadMode's refresh makes.
// A row that yields no index changes nothing.
void UIOptionsGraphics::SelectMode(KvComponent& row, OruOptions& edit) {
    const int32_t at = UIScreen::ActivatedRow(mModeList, row, mModes.size());
    if (at < 0) {
        return;
    }
    // The cursor counts from the top of the visible rows: index 12 at page offset 3 is cursor 9.
    mModeList->mCursor = at - mModeList->mPageOffset;
    mModeList->UpdateButtons();
    const VideoModeEntry& mode = mModes[static_cast<size_t>(at)];
    mModeIndex = at;
    edit.mVideoWidth = static_cast<uint16_t>(mode.mWidth);
    edit.mVideoHeight = static_cast<uint16_t>(mode.mHeight);
    edit.mVideoBitDepth = static_cast<uint16_t>(mode.mBitDepth);
    UpdateDepthButtons(mode);
}

// Enables the depth radios that the mode's colour format supports. The list merges formats of
// equal depth, so the mode is looked up again in the renderer's own list, where the first match
// decides. With no match the radios stay as they are.
void UIOptionsGraphics::UpdateDepthButtons(const VideoModeEntry& mode) {
    const KvGLRenderer* renderer = OptGfxRenderer();
    KvContainer* box = GroupBox(kDepthBits);
    const int32_t first = mDetailFirst[kDepthBits];
    if (!renderer || !box || first < 0) {
        return;
    }
    const KvGLModeInfo* modes = nullptr;
    uint32_t count = 0;
    renderer->GetModes(&modes, &count);
    for (uint32_t i = 0; i < count; ++i) {
        if (static_cast<int32_t>(modes[i].mWidth) != mode.mWidth ||
            static_cast<int32_t>(modes[i].mHeight) != mode.mHeight ||
            static_cast<int32_t>(KvGLRenderer::FormatColorBits(modes[i].mFormat)) != mode.mBitDepth) {
            continue;
        }
        const uint32_t format = modes[i].mFormat;
        // Must follow the order of the radios on the page, because k picks both the depth and the
        // child.
        const int32_t bits[] = {32, 24, 16};
        for (int32_t k = 0; k < 3; ++k) {
            if (KvComponent* radio = box->GetChild(first + k)) {
                radio->SetState(KvComponent::kEnabled,
                                renderer->CheckDepthFormat(format, static_cast<uint32_t>(bits[k])));
            }
        }
        return;
    }
}

// Sorts controls by name: first by prefix for mode rows and radios, then by whole name. No group
// prefix begins another or any toggle's name, so the order within the tables does not matter; a
// new name has to keep it that way.
void UIOptionsGraphics::Handle(KvComponent& control, OruOptions& edit) {
    const KvWString& name = control.GetName();
    if (UIOptionsScreen::NameStartsWith(name, u"MODE")) {
        SelectMode(control, edit);
        return;
    }
    for (const OptGfxGroup& group : kOptGfxGroups) {
        if (UIOptionsScreen::NameStartsWith(name, group.mPrefix)) {
            edit.*group.mOption = static_cast<int32_t>(control.GetStyle());
            return;
        }
    }
    // Has to come before the toggle loop, which would flip the option. The control has already
    // flipped itself, so it is set back to what the copy holds.
    if (name.EqualsUnits(u"MIPMAP") && OptGfxInMission()) {
        // The textures of a running mission keep how they were made.
        mScreen.SetToggle(u"GRAPHICS", u"MIPMAP", edit.mDefaultMipMapping != 0);
        return;
    }
    for (const OptGfxToggle& toggle : kOptGfxToggles) {
        if (name.EqualsUnits(toggle.mName)) {
            edit.*toggle.mOption = edit.*toggle.mOption ? 0 : 1;
            return;
        }
    }
    const bool holesDown = name.EqualsUnits(u"BULLET_PREV1");
    if (holesDown || name.EqualsUnits(u"BULLET_NEXT1")) {
        if (mBulletHoleText) {
            // Counts from the number shown, not from the copy: with 500 stored and 200 shown, one
            // step down gives 199. The clamp makes a further step at 0 or 200 do nothing.
            const int32_t holes = static_cast<int32_t>(mBulletHoleText->GetStyle()) + (holesDown ? -1 : 1);
            edit.mBulletHoleMax = std::clamp(holes, 0, kMostBulletHoles);
            ShowNumber(mBulletHoleText, edit.mBulletHoleMax);
        }
        return;
    }
    const bool gammaDown = name.EqualsUnits(u"BULLET_PREV0");
    if ((gammaDown || name.EqualsUnits(u"BULLET_NEXT0")) && mGammaText) {
        // Works in whole hundredths, so repeated steps gather no rounding error. From 50 a step up
        // gives 60, and the display and the copy get 0.6; at 90 it stays 90.
        const int32_t step =
            static_cast<int32_t>(mGammaText->GetStyle()) + (gammaDown ? -kGammaStep : kGammaStep);
        const int32_t gamma = std::clamp(step, kLowestGamma, kHighestGamma);
        gIOruDisplayMgr->SetGamma(static_cast<float>(gamma) * 0.01f);
        ShowNumber(mGammaText, gamma);
        edit.mGamma = static_cast<float>(gamma) * 0.01f;
    }
}

// Compares the two sets, so it must run before the live options take over the copy; afterwards
// they would be equal and nothing would be applied.
void UIOptionsGraphics::ApplyChanges(const OruOptions& edit, const OruOptions& live) {
    const bool mipMapping = edit.mDefaultMipMapping != live.mDefaultMipMapping;
    if (mipMapping) {
        gIOruDisplayMgr->SetDefaultMipMapping(edit.mDefaultMipMapping != 0);
    }
    // Category 3 is handled apart from the loop below because a change of mip-mapping alone does
    // not set its detail again.
    if (edit.mUITextureDetail != live.mUITextureDetail) {
        gIOruDisplayMgr->SetTextureDetail(3, edit.mUITextureDetail, true);
    }
    // Textures made again for a new mip-mapping take their detail with them.
    const int32_t OruOptions::*const details[] = {&OruOptions::mLevelTextureDetail,
                                                  &OruOptions::mCharacterTextureDetail,
                                                  &OruOptions::mEffectTextureDetail};
    // The category number is also the index into the array: 0 for level, 1 for character and 2 for
    // effect textures. Reordering the array would send details to the wrong category.
    for (uint32_t category = 0; category < 3; ++category) {
        if (mipMapping || edit.*details[category] != live.*details[category]) {
            gIOruDisplayMgr->SetTextureDetail(category, edit.*details[category], true);
        }
    }
    if (edit.mCompressTextures != live.mCompressTextures) {
        gIOruDisplayMgr->SetTextureCompression(edit.mCompressTextures != 0);
    }
    if (edit.mParticleDetail != live.mParticleDetail) {
        KvGameMessage* detail = KvGameMessage::Create(kMsgID_EffectsDetail);
        // Raised to 0 first, as a stored -1 would otherwise turn into 4294967295 when made
        // unsigned.
        detail->AddULong(static_cast<uint32_t>(std::max(edit.mParticleDetail, 0)));
        detail->SetRecipientsMode0(kOptGfxEffectsGroup);
        if (gKvGameMessageMgr) {
            gKvGameMessageMgr->PostIfGroupOwner(kOptGfxEffectsGroup, detail, 0);
        }
        // Gives up the reference held since Create, whether or not there was a manager to post the
        // message.
        detail->RemoveRef();
    }
}
