#include "ui/screens/intro_movie.h"

#include "foundation/diagnostics/log_stream.h"
#include "foundation/files/file_data.h"
#include "foundation/memory/typed_values.h"
#include "framework/messages/game_message.h"
#include "framework/messages/game_message_handler.h"
#include "framework/messages/game_message_mgr.h"
#include "framework/messages/message_ids.h"
#include "framework/messages/message_params.h"
#include "framework/messages/recipient_groups.h"
#include "platform/window/window.h"
#include "render/objects/color_mesh.h"
#include "render/renderer/renderer.h"
#include "render/renderer/texture_mgr.h"
#include "render/surfaces/surface.h"
#include "sound/device/media_player.h"
#include "ui/framework/container.h"
#include "ui/managers/oru_ui_mgr.h"
#include "ui/screens/sp_after_action.h"

namespace {

// The mouse buttons' releases skip a movie.
constexpr uint16_t kIntroButtonIds[] = {kMsgID_ButtonUp, kMsgID_RightButtonUp, kMsgID_MiddleButtonUp};
// The surface as the texture manager keeps video: its performance type and its flags.
constexpr uint32_t kIntroSurfaceType = 3;
constexpr uint32_t kIntroSurfaceFlags = 1;
// The picture shows as it is, untinted, on the screen's opaque quad.
constexpr uint32_t kIntroPictureStage = 0;

std::unique_ptr<IKvMediaPlayer> IntroGamePlayer() {
    return OruUIMgr::CreateMediaPlayer();
}

UIIntroMovie::PlayerFactory gIntroPlayerFactory = &IntroGamePlayer;

KvTextureMgr* IntroTextures() {
    return gKvRenderer ? gKvRenderer->GetTextureMgr() : nullptr;
}

KvSurface* IntroAcquireSurface() {
    KvTextureMgr* textures = IntroTextures();
    return textures ? textures->AcquireSurface(KvFileName(UIIntroMovie::kVideoSurface), kIntroSurfaceType,
                                               kIntroSurfaceFlags)
                    : nullptr;
}

// Queued rather than posted: the root is in the middle of its frame's walk over the screens.
void IntroQueueToLocalPlayer(KvGameMessage* message) {
    message->SetRecipient(KvLocalPlayerSlot());
    if (gKvGameMessageMgr) {
        gKvGameMessageMgr->Queue(message);
    }
    message->RemoveRef();
}

} // namespace

UIIntroMovie::PlayerFactory UIIntroMovie::SetPlayerFactory(PlayerFactory factory) {
    const PlayerFactory previous = gIntroPlayerFactory;
    gIntroPlayerFactory = factory ? factory : &IntroGamePlayer;
    return previous;
}

UIIntroMovie::UIIntroMovie() {
    SetMovie(KvFileName(kFirstMovie));
}

UIIntroMovie::~UIIntroMovie() {
    RegisterButtons(false);
    ReleasePlayer();
    ReleaseSurface();
}

void UIIntroMovie::SetMovie(const KvFileName& movie) {
    mMovie = movie;
    // A movie the data leaves out is passed over without a word.
    const KvFileData* files = GetFileData();
    if (files && files->HoldsFile(mMovie.GetFileName())) {
        mMovie.Find();
    }
}

void UIIntroMovie::RegisterButtons(bool on) {
    if (!gKvGameMessageMgr || (mButtonsRegistered != 0) == on) {
        return;
    }
    for (const uint16_t id : kIntroButtonIds) {
        if (on) {
            gKvGameMessageMgr->RegisterProcessor(
                id, new KvGameMessageHandler<UIIntroMovie>(this, &UIIntroMovie::ProcessMessage), 0, 1);
        } else {
            gKvGameMessageMgr->UnregisterProcessor(id, this);
        }
    }
    mButtonsRegistered = on ? 1 : 0;
}

void UIIntroMovie::SetVisible(bool show) {
    // Not the screen base's: the intro has no shell scene, and every showing plays a movie.
    KvContainer::SetVisible(show);
    if (gOruUIMgr) {
        gOruUIMgr->SetCursorVisible(show ? 0 : 1);
    }
    RegisterButtons(show);
    if (show) {
        PlayMovie();
    }
}

void UIIntroMovie::PlayMovie() {
    mMovieEnded = 0;
    if (mPlayer) {
        mPlayer->Stop();
        mPlayer->Close();
    } else {
        mPlayer = gIntroPlayerFactory();
    }
    if (!mPlayer) {
        KvLog("UIIntroMovie::PlayMovie: no movie player for ", mMovie);
        EndOfMovie();
        return;
    }
    if (!mVideoSurface) {
        mVideoSurface = IntroAcquireSurface();
    }
    // The movie's sound plays on the game's own sound device, which therefore stays. A movie
    // that is not there ends at once, without the player's word.
    if (!mMovie.Exists() || !mPlayer->Open(mMovie.Chars() ? mMovie.Chars() : "", mVideoSurface)) {
        EndOfMovie();
        return;
    }
    if (mMesh && mVideoSurface) {
        PutTextureLayer(*mMesh, IntroAcquireSurface(), kIntroPictureStage);
        mMesh->RefreshMaterialState();
    }
}

void UIIntroMovie::EndOfMovie() {
    mMovieEnded = 1;
    // As the window reports a key, so the end moves on the way a key does.
    PlatEvent escape;
    escape.mKind = PlatEventKind::Char;
    escape.mCharacter = kEscape;
    PlatPushEvent(escape);
    mEscapePending = 1;
    mFramesSinceEnd = 0;
}

void UIIntroMovie::Draw() {
    if (!mMovieEnded && mPlayer && !mPlayer->Update()) {
        EndOfMovie();
    }
    // An Escape may never reach this screen: another screen over it takes the window's keys.
    // The intro does not wait on it.
    if (mEscapePending && HasState(kVisible) && ++mFramesSinceEnd > kEscapeFrames) {
        KvLog("UIIntroMovie: the end of ", mMovie, " did not come back as a key; going on");
        MoveOn();
    }
    if (HasState(kVisible)) {
        UIScreen::Draw();
    }
}

void UIIntroMovie::UpdateGraphics() {
    UIScreen::UpdateGraphics();
    uint32_t width = 0;
    uint32_t height = 0;
    if (mPlayer) {
        mPlayer->GetShownSize(&width, &height);
    }
    if (!mMesh || !mVideoSurface || !gKvRenderer || width == 0 || height == 0 || mVideoSurface->mWidth == 0 ||
        mVideoSurface->mHeight == 0 || gKvRenderer->GetWidth() == 0 || gKvRenderer->GetHeight() == 0) {
        return;
    }
    // The picture lies in the surface's top left corner at its own size: that part fills the quad.
    const auto w = static_cast<float>(gKvRenderer->GetWidth());
    const auto h = static_cast<float>(gKvRenderer->GetHeight());
    const float left = static_cast<float>(GetX()) / w;
    const float top = static_cast<float>(GetY()) / h;
    const KvUIRect screen{left, top, left + static_cast<float>(GetWidth()) / w,
                          top + static_cast<float>(GetHeight()) / h};
    const KvUIRect texture{0.0f, 0.0f, static_cast<float>(width) / static_cast<float>(mVideoSurface->mWidth),
                           static_cast<float>(height) / static_cast<float>(mVideoSurface->mHeight)};
    WriteQuad(*mMesh, screen, texture, 0, KvColor(1.0f, 1.0f, 1.0f, 1.0f));
    mMesh->mGeometryDirty = 1;
}

void UIIntroMovie::ProcessMessage(KvGameMessage* message) {
    const uint16_t id = message ? message->GetId() : 0;
    switch (id) {
    case kMsgID_Char: {
        // A key that types a character moved on with its key-down already: only the Escape,
        // which no key types, moves on as a character.
        int32_t character = 0;
        if (!KvUILongParam(message, 0, &character) || character != static_cast<int32_t>(kEscape)) {
            return;
        }
        if (mEscapeLate) {
            // The end's own Escape, after the screen went on without it.
            mEscapeLate = 0;
            return;
        }
        mEscapePending = 0;
        MoveOn();
        return;
    }
    case kMsgID_ButtonUp:
    case kMsgID_RightButtonUp:
    case kMsgID_MiddleButtonUp:
    case kMsgID_KeyDown:
        MoveOn();
        return;
    default:
        UIScreen::ProcessMessage(message);
        return;
    }
}

void UIIntroMovie::MoveOn() {
    if (!HasState(kVisible)) {
        return;
    }
    if (mEscapePending) {
        mEscapePending = 0;
        mEscapeLate = 1;
    }
    if (mSequenceDone) {
        Finish();
    } else {
        NextMovie();
    }
}

void UIIntroMovie::NextMovie() {
    mMovie.MakeLower();
    const KvString playing = mMovie.GetFileName();
    // A movie that is missing is passed over without a word.
    if (playing.EqualsString(KvString(kFirstMovie))) {
        SetMovie(KvFileName(kSecondMovie));
        if (mMovie.Exists()) {
            PlayMovie();
            return;
        }
    }
    if (mMovie.GetFileName().EqualsString(KvString(kSecondMovie))) {
        SetMovie(KvFileName(kLastMovie));
        if (mMovie.Exists()) {
            PlayMovie();
            return;
        }
    }
    ReleasePlayer();
    ReleaseSurface();
    HandOverToMenu();
    mSequenceDone = 1;
}

void UIIntroMovie::Finish() {
    ReleasePlayer();
    auto* afterAction =
        dynamic_cast<SPAfterAction*>(GetParent() ? GetParent()->FindChildA("AFTER_ACTION") : nullptr);
    if (afterAction) {
        afterAction->OnMovieFinished();
    }
    ReleaseSurface();
    CloseSelf();
}

void UIIntroMovie::HandOverToMenu() {
    // The menu the intro leads to is the single-player shell's: a mission started from it loads
    // in that phase.
    KvGameMessage* shell = KvGameMessage::Create(kMsgID_StateChangeRequest);
    shell->AddULong(kGameState_Shell);
    IntroQueueToLocalPlayer(shell);
    KvGameMessage* close = KvGameMessage::Create(kMsgID_CloseScreen);
    close->AddParam(KvUIStr::CreateWith(GetName()));
    IntroQueueToLocalPlayer(close);
    KvGameMessage* open = KvGameMessage::Create(kMsgID_OpenScreen);
    open->AddParam(KvUIStr::CreateWith(GetName()));
    open->AddParam(KvUIStr::CreateWith(KvWString("MAIN")));
    open->AddBool(false);
    IntroQueueToLocalPlayer(open);
}

void UIIntroMovie::ReleasePlayer() {
    if (mPlayer) {
        mPlayer->Stop();
        mPlayer->Close();
        mPlayer.reset();
    }
}

void UIIntroMovie::ReleaseSurface() {
    if (mVideoSurface) {
        if (KvTextureMgr* textures = IntroTextures()) {
            textures->ReleaseSurface(mVideoSurface);
        }
        mVideoSurface = nullptr;
    }
}
