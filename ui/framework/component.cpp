/*
 * Turns a record of a UI file into a screen rectangle and, when the record asks for a mesh, into
 * one textured quad. Read fills the fields, UpdateLayout derives the absolute position from the
 * parent, and CreateGraphics builds the mesh. Each Draw then rewrites the quad from the current
 * fields, so a change of position, size or colour needs no notification. The mesh is the state the
 * graphics methods share, and they do nothing while it is null. Input arrives through HitTest and
 * ProcessMessage, which passes navigation requests up to the parent. The parameter helpers at the
 * end check a message value's kind before reading it.
 */
#include "ui/framework/component.h"

#include <algorithm>
#include <string>

#include "foundation/diagnostics/log_stream.h"
#include "foundation/files/file_name.h"
#include "foundation/memory/class_ids.h"
#include "foundation/memory/typed_values.h"
#include "foundation/streams/binary_reader.h"
#include "foundation/streams/binary_writer.h"
#include "foundation/text/str_mgr.h"
#include "framework/interfaces/display_mgr_interface.h"
#include "framework/messages/game_message.h"
#include "framework/messages/message_ids.h"
#include "render/camera/camera.h"
#include "render/materials/material.h"
#include "render/objects/color_mesh.h"
#include "render/objects/sub_mesh.h"
#include "render/renderer/material_state.h"
#include "render/renderer/renderer.h"
#include "render/renderer/texture_mgr.h"
#include "ui/framework/color_palette.h"
#include "ui/framework/container.h"

namespace {

// The corners of a quad in vertex order.
enum : uint32_t { kTopLeft = 0, kTopRight = 1, kBottomLeft = 2, kBottomRight = 3 };

// The texture layer's stage codes: textured and tinted by the vertex colour for a blended quad,
// the texture alone for render mode 0.
constexpr uint32_t kTintedStage = 4;
constexpr uint32_t kPlainStage = 0;
// What the texture manager is asked for a UI texture.
constexpr uint32_t kUITextureUsage = 3;
constexpr uint32_t kUITextureFlags = 1;

// Exact comparison is enough because this colour is a marker rather than the result of a
// calculation: WriteQuad takes it to mean that the vertex colours stay as they are. Black with any
// alpha above zero is an ordinary colour.
bool IsTransparentBlack(const KvColor& color) {
    return color.r == 0.0f && color.g == 0.0f && color.b == 0.0f && color.a == 0.0f;
}

} // namespace

KvComponent::KvComponent() = default;

KvComponent::~KvComponent() {
    if (mMesh) {
        mMesh->ReleaseDeviceResources();
    }
}

// The fields have no tags, so their order and widths are the format, and WriteRecord must change
// together with this method. Only data is filled in here; the mesh waits for CreateGraphics.
void KvComponent::Read(KvBinaryReader& in) {
    mState = in.ReadU32();
    mVariant = in.ReadU32();
    mAlignment = in.ReadU32();
    KvReadUIWString(in, mName);
    mStyle = in.ReadU32();
    {
        // Taken before the four reads, so that the log names where the block of extents starts.
        const size_t at = in.Position();
        int32_t* extents[4] = {&mRelativeX, &mRelativeY, &mWidth, &mHeight};
        bool held = false;
        for (int32_t* extent : extents) {
            const int32_t value = in.ReadI32();
            // Far past any screen the sums of the layout would overflow; such a value is damage.
            *extent = std::clamp(value, -kUIMaxExtent, kUIMaxExtent);
            held = held || *extent != value;
        }
        // A failed reader is not reported here, since its values are not the file's own.
        if (held && in.Ok()) {
            KvLog("KvComponent::Read: [", in.Source(), "] [", mName, "] at offset ", at,
                  " lies or reaches past ", kUIMaxExtent, " pixels; its position and size are held to that");
        }
    }
    mColorRef = in.ReadU32();
    for (uint8_t& neighbour : mNeighbours) {
        neighbour = in.ReadU8();
    }
    mTextureWidth = in.ReadF32();
    mTextureHeight = in.ReadF32();
    // The id decides whether text follows in the record. The inline string must be read in exactly
    // that case, or every later field would be taken from the wrong offset.
    mTextureNameId = in.ReadU16();
    if (mTextureNameId == kUIInlineName) {
        KvReadUIWString(in, mTextureName);
    } else if (const KvStrMgr* strings = GetStrMgr(); strings && strings->HasString(mTextureNameId)) {
        strings->GetString(mTextureName, mTextureNameId);
    } else {
        // No such entry: no texture rather than a placeholder text taken for a file name.
        mTextureName.Clear();
    }
    // Cleared before the count is checked, so a refused count leaves an empty list and not the
    // frames of an earlier Read.
    mFrames.clear();
    const uint32_t frameCount = in.ReadU32();
    // The size passed is 16 bytes, the four floats read for each frame; 3 frames take 48. The
    // check comes before the resize so that a damaged count cannot set the size of the allocation.
    if (in.CheckCount(frameCount, 4 * sizeof(float), kUIMaxFrames)) {
        mFrames.resize(frameCount);
        for (KvUIRect& frame : mFrames) {
            frame.mLeft = in.ReadF32();
            frame.mTop = in.ReadF32();
            frame.mRight = in.ReadF32();
            frame.mBottom = in.ReadF32();
        }
    }
    mColorList.clear();
    const uint32_t colorCount = in.ReadU32();
    if (in.CheckCount(colorCount, sizeof(uint32_t), kUIMaxColors)) {
        mColorList.resize(colorCount);
        for (uint32_t& reference : mColorList) {
            reference = in.ReadU32();
        }
    }
    mHasMesh = in.ReadU8();
    mRenderMode = in.ReadU8();
}

void KvComponent::WriteRecord(KvBinaryWriter& out) const {
    out.WriteU32(mState);
    out.WriteU32(mVariant);
    out.WriteU32(mAlignment);
    KvWriteUIWString(out, mName);
    out.WriteU32(mStyle);
    out.WriteI32(mRelativeX);
    out.WriteI32(mRelativeY);
    out.WriteI32(mWidth);
    out.WriteI32(mHeight);
    out.WriteU32(mColorRef);
    out.WriteBytes(mNeighbours, sizeof mNeighbours);
    out.WriteF32(mTextureWidth);
    out.WriteF32(mTextureHeight);
    // A name that came from the string table goes out as its id alone; the text follows only an
    // inline id, just as Read expects.
    out.WriteU16(mTextureNameId);
    if (mTextureNameId == kUIInlineName) {
        KvWriteUIWString(out, mTextureName);
    }
    out.WriteU32(static_cast<uint32_t>(mFrames.size()));
    for (const KvUIRect& frame : mFrames) {
        out.WriteF32(frame.mLeft);
        out.WriteF32(frame.mTop);
        out.WriteF32(frame.mRight);
        out.WriteF32(frame.mBottom);
    }
    out.WriteU32(static_cast<uint32_t>(mColorList.size()));
    for (uint32_t reference : mColorList) {
        out.WriteU32(reference);
    }
    out.WriteU8(mHasMesh);
    out.WriteU8(mRenderMode);
}

// Changes the absolute position only. The next UpdateLayout computes it afresh from the relative
// one, so a lasting move has to go through SetRelativePosition.
void KvComponent::SetPosition(int32_t x, int32_t y) {
    mX = x;
    mY = y;
}

void KvComponent::MoveBy(int32_t dx, int32_t dy) {
    mX += dx;
    mY += dy;
}

// Uses the parent's absolute position as it stands, so a parent must be laid out before its
// children. With the parent at x 100, its child offset 20 and a relative x of 5, the component
// lands at 125. Without a parent the relative position is already absolute.
void KvComponent::UpdateLayout() {
    if (!mParent) {
        mX = mRelativeX;
        mY = mRelativeY;
        return;
    }
    mX = mParent->GetX() + mParent->GetChildOffsetX() + mRelativeX;
    mY = mParent->GetY() + mParent->GetChildOffsetY() + mRelativeY;
}

// Contains works in local pixels, so the component's own corner is subtracted first. Only
// visibility counts: a disabled component is still hit.
KvComponent* KvComponent::HitTest(int32_t x, int32_t y) {
    return HasState(kVisible) && Contains(x - mX, y - mY) ? this : nullptr;
}

bool KvComponent::IsFocused() const {
    return mParent && mParent->GetFocus() == this;
}

// Can be called again: an old mesh gives up its device resources before it is replaced. A mesh
// that a derived class has put in place is built too, even when the file asked for none.
// BuildGeometry must run first, as it creates the vertices that UpdateGraphics fills.
void KvComponent::CreateGraphics() {
    if (mHasMesh) {
        if (mMesh) {
            mMesh->ReleaseDeviceResources();
        }
        mMesh = std::make_unique<KvColorMesh>();
        mMesh->mDynamic = 1;
    }
    if (mMesh) {
        BuildGeometry();
        UpdateGraphics();
    }
}

void KvComponent::ReleaseGraphics() {
    if (mMesh) {
        mMesh->ReleaseDeviceResources();
        mMesh.reset();
    }
}

// The qualified call skips an override of CreateGraphics, yet BuildGeometry and UpdateGraphics
// inside it still dispatch to the derived class. A mesh that exists is left alone.
void KvComponent::RestoreGraphics() {
    if (!mMesh) {
        KvComponent::CreateGraphics();
    }
}

void KvComponent::Update() {
    PreDraw();
    Draw();
    PostDraw();
}

KvCamera* KvComponent::GetUICamera() {
    return gIOruDisplayMgr->GetOverlayCamera();
}

void KvComponent::Draw() {
    KvCamera* camera = GetUICamera();
    if (!mMesh || !camera) {
        return;
    }
    camera->ApplyToRenderer();
    // UpdateGraphics writes the corners from the unscaled rectangle before ApplyScale runs, so
    // each frame scales fresh corners and the scale does not build up.
    UpdateGraphics();
    ApplyScale();
    mMesh->Draw(camera, kDrawPass);
    camera->UpdateTransform();
}

// Only stores the values; they reach the mesh at the next ApplyScale, which Draw calls.
void KvComponent::SetScale(float scaleX, float scaleY, float pivotX, float pivotY) {
    mScaleX = scaleX;
    mScaleY = scaleY;
    mPivotX = pivotX;
    mPivotY = pivotY;
}

void KvComponent::ApplyScale() {
    if (!mMesh) {
        return;
    }
    if (mScaleX != 1.0f) {
        mMesh->SquashX(mScaleX, mPivotX);
    }
    if (mScaleY != 1.0f) {
        mMesh->SquashY(mScaleY, mPivotY);
    }
}

KvSurface* KvComponent::AcquireUITexture(const KvWString& name) {
    KvTextureMgr* textures = gKvRenderer ? gKvRenderer->GetTextureMgr() : nullptr;
    if (!textures || name.Length() == 0) {
        return nullptr;
    }
    return textures->AcquireSurface(KvFileName(name.ToKvString().Chars()), kUITextureUsage, kUITextureFlags);
}

// Uses up the caller's reference even when the mesh has no material to take a layer, so callers
// must not release the surface afterwards. The old texture layer is removed first, which keeps
// repeated calls from stacking layers.
void KvComponent::PutTextureLayer(KvColorMesh& mesh, KvSurface* surface, uint32_t stage) {
    KvMaterial* material = mesh.GetMaterial();
    if (!material || !gKvRenderer) {
        if (surface && gKvRenderer) {
            gKvRenderer->GetTextureMgr()->ReleaseSurface(surface);
        }
        return;
    }
    material->RemoveLayerOfType(KvRenderLayer::kTextureC);
    material->AddLayer(gKvRenderer->GetTextureCLayer(surface, stage, 0, 0));
    // The layer holds the surface now; the draw uploads it when it binds it.
    if (surface) {
        gKvRenderer->GetTextureMgr()->ReleaseSurface(surface);
    }
}

// Each quad has four vertices, and its two triangles share the diagonal from bottom right to top
// left. For k = 1 the vertices start at 4, and triangles 2 and 3 are (6, 7, 4) and (7, 5, 4), both
// wound the same way. Positions and texture coordinates are left for WriteQuad.
void KvComponent::BuildQuadMesh(KvColorMesh& mesh, uint32_t quads, bool opaque, KvSurface* surface) {
    mesh.SetVertexCount(4 * quads);
    mesh.SetTriangleCount(2 * quads);
    const KvVector3 facing(0.0f, 0.0f, 1.0f);
    for (uint32_t k = 0; k < quads; ++k) {
        const uint32_t v = 4 * k;
        mesh.SetTriangle(2 * k, v + kBottomLeft, v + kBottomRight, v + kTopLeft, facing, 0.0f);
        mesh.SetTriangle(2 * k + 1, v + kBottomRight, v + kTopRight, v + kTopLeft, facing, 0.0f);
    }
    mesh.mPrimitiveCount = 2 * quads;
    KvMaterial* material = mesh.GetMaterial();
    if (!material || !gKvRenderer) {
        if (surface && gKvRenderer) {
            gKvRenderer->GetTextureMgr()->ReleaseSurface(surface);
        }
        return;
    }
    // A rebuild starts from an empty material, otherwise every call would add a second set of
    // layers.
    material->ClearLayers();
    // Render mode 0 draws opaque (blend code 1 is off); the others blend by alpha.
    material->AddLayer(gKvRenderer->GetBlendLayer(opaque ? 1 : 0, 2, 3));
    material->AddLayer(gKvRenderer->GetDepthLayer(0, 3, 1, 0, 0));
    material->AddLayer(gKvRenderer->GetColorLayer(1, KvColor(1.0f, 1.0f, 1.0f, 1.0f), 1.0f));
    material->AddLayer(gKvRenderer->GetCullModeLayer(0));
    PutTextureLayer(mesh, surface, opaque ? kPlainStage : kTintedStage);
    // Comes last so that the refreshed state covers all the layers, the texture included.
    mesh.RefreshMaterialState();
}

void KvComponent::BuildGeometry() {
    if (mMesh) {
        BuildQuadMesh(*mMesh, mQuadCount, mRenderMode == 0, AcquireTexture());
    }
}

// Converts pixels to fractions of the frame: on a renderer 1280 wide, x 320 and width 640 give a
// left edge of 0.25 and a right edge of 0.75. A renderer with no width or height is refused
// because both are divisors.
void KvComponent::UpdateGraphics() {
    if (!mMesh || !gKvRenderer || gKvRenderer->GetWidth() == 0 || gKvRenderer->GetHeight() == 0) {
        return;
    }
    const auto w = static_cast<float>(gKvRenderer->GetWidth());
    const auto h = static_cast<float>(gKvRenderer->GetHeight());
    KvUIRect texture{0.0f, 0.0f, 1.0f, 1.0f};
    // A frame over a texture of no size would map nowhere: the whole texture is drawn instead.
    if (!mFrames.empty() && mTextureWidth > 0.0f && mTextureHeight > 0.0f) {
        // Only the first frame is used here. Its edges are in texels: a left edge of 64 in a
        // texture 256 wide becomes 0.25.
        const KvUIRect& frame = mFrames[0];
        texture = {frame.mLeft / mTextureWidth, frame.mTop / mTextureHeight, frame.mRight / mTextureWidth,
                   frame.mBottom / mTextureHeight};
    }
    const float left = static_cast<float>(mX) / w;
    const float top = static_cast<float>(mY) / h;
    const KvUIRect screen{left, top, left + static_cast<float>(mWidth) / w,
                          top + static_cast<float>(mHeight) / h};
    SetQuad(screen, texture, 0, 0, GetColor());
    // WriteQuad marks texture coordinates and colours as changed but not positions, so whoever
    // moves corners through it has to set this flag.
    mMesh->mGeometryDirty = 1;
}

void KvComponent::SetQuad(const KvUIRect& screen, const KvUIRect& texture, uint32_t firstVertex,
                          uint32_t firstTriangle, const KvColor& color) {
    (void)firstTriangle;
    if (mMesh) {
        WriteQuad(*mMesh, screen, texture, firstVertex, color);
    }
}

void KvComponent::WriteQuad(KvColorMesh& mesh, const KvUIRect& screen, const KvUIRect& texture,
                            uint32_t firstVertex, const KvColor& color) {
    // A quad is written whole or not at all; the mesh must already have its vertices from
    // BuildQuadMesh.
    if (firstVertex + 4 > mesh.mVertices.size()) {
        return;
    }
    // The rectangle's own corners: OpenGL samples each pixel at its centre, so a quad on whole
    // pixels already lays its texels on the pixels; the half-pixel shift a device sampling at pixel
    // corners would need would move every quad a pixel up and to the left here.
    const float xs[4] = {screen.mLeft, screen.mRight, screen.mLeft, screen.mRight};
    const float ys[4] = {screen.mTop, screen.mTop, screen.mBottom, screen.mBottom};
    const float us[4] = {texture.mLeft, texture.mRight, texture.mLeft, texture.mRight};
    const float vs[4] = {texture.mTop, texture.mTop, texture.mBottom, texture.mBottom};
    const bool colored = !IsTransparentBlack(color);
    // One colour for the four corners, packed once.
    const uint32_t packed = colored ? KvPackColor(color) : 0;
    for (uint32_t corner = 0; corner < 4; ++corner) {
        KvColorVertex& vertex = mesh.mVertices[firstVertex + corner];
        vertex.mPosition = KvVector3(xs[corner], ys[corner], kQuadDepth);
        vertex.mTexCoords[0][0] = us[corner];
        vertex.mTexCoords[0][1] = vs[corner];
        if (colored) {
            vertex.mColor = color;
            vertex.mPackedColor = packed;
        }
    }
    mesh.mTexCoordsDirty = 1;
    if (colored) {
        mesh.mColorsDirty = 1;
    }
}

bool KvComponent::AddChild(std::unique_ptr<KvComponent> child) {
    (void)child;
    return false;
}

// The comparison is with the whole mask, so clearing kEnabled together with another bit keeps the
// highlight. The inner call is virtual, so an override also sees the highlight go. From the
// default 0x13, clearing kEnabled leaves 0x11.
void KvComponent::SetState(uint32_t mask, bool on) {
    if (on) {
        mState |= mask;
        return;
    }
    mState &= ~mask;
    if (mask == kEnabled) {
        SetState(kHighlighted, false);
    }
}

// The right and bottom edges are outside: a width of 10 holds x 0 to 9. A size of zero or less
// holds nothing.
bool KvComponent::Contains(int32_t x, int32_t y) const {
    return x >= 0 && x < mWidth && y >= 0 && y < mHeight;
}

void KvComponent::ProcessMessage(KvGameMessage* message) {
    if (!message) {
        return;
    }
    if (message->GetId() == kMsgID_Highlight) {
        bool on = false;
        if (KvUIBoolParam(message, 0, &on)) {
            SetState(kHighlighted, on);
        }
        return;
    }
    int32_t code = 0;
    int32_t direction = 0;
    if (message->GetId() != kMsgID_ComponentState || !KvUIIntParam(message, 0, &code) || code != 1 ||
        !KvUIIntParam(message, 1, &direction) || !mParent) {
        return;
    }
    // The parent walks its children from here: which neighbour, which child asked, which way.
    KvGameMessage* request = KvGameMessage::Create(kMsgID_ComponentState);
    // The request carries code 0 where the incoming message had 1, so this same method would not
    // forward it again. The neighbour may be -1, which the parent has to handle.
    request->AddInt(0);
    request->AddInt(GetNeighbour(direction));
    request->AddInt(mParent->IndexOfChild(mName.Units()));
    request->AddInt(direction);
    mParent->ProcessMessage(request);
    // Drops the creator's reference once the parent's ProcessMessage has returned.
    request->RemoveRef();
}

// Bits 0-1 and bits 2-3 are fields holding one value each, so setting one must first empty its
// field. With 0x109, turning on 2 gives 0x10A: the 1 is replaced, while 0x8 and 0x100 stay.
void KvComponent::SetAlignment(uint32_t value, bool on) {
    if (!on) {
        mAlignment &= ~value;
    } else if (value >= 1 && value <= 3) {
        mAlignment = (mAlignment & ~0x3u) | value;
    } else if (value >= 4 && value <= 12) {
        mAlignment = (mAlignment & ~0xCu) | value;
    } else {
        mAlignment |= value;
    }
}

// The fields are compared whole: an alignment of 3 does not have 1, although bit 0 is set.
bool KvComponent::HasAlignment(uint32_t value) const {
    if (value >= 1 && value <= 3) {
        return (mAlignment & 0x3u) == value;
    }
    if (value == 4 || value == 8 || value == 12) {
        return (mAlignment & 0xCu) == value;
    }
    return (mAlignment & value) == value;
}

KvColor KvComponent::GetColor() const {
    KvColor color;
    if (mColorRef != kUINoColor) {
        UIColorPalette::Instance().GetColor(color, mColorRef);
    }
    return color;
}

KvColor KvComponent::GetListColor(uint32_t i) const {
    KvColor color(0.0f, 0.0f, 0.0f, 0.0f);
    if (i < mColorList.size() && mColorList[i] != kUINoColor) {
        UIColorPalette::Instance().GetColor(color, mColorList[i]);
    }
    return color;
}

// The direction is checked before it indexes the array, and the "none" byte becomes -1 so that it
// cannot pass for a child index.
int32_t KvComponent::GetNeighbour(int32_t direction) const {
    if (direction < 0 || direction > 3 || mNeighbours[direction] == kUINoNeighbour) {
        return -1;
    }
    return mNeighbours[direction];
}

void KvComponent::SetNeighbour(int32_t direction, uint8_t index) {
    if (direction >= 0 && direction <= 3) {
        mNeighbours[direction] = index;
    }
}

// Leaves an existing mesh untouched; the new name shows only after the next BuildGeometry.
void KvComponent::SetTextureName(const KvWString& name, uint16_t id) {
    mTextureName = name;
    mTextureNameId = id;
}

void KvComponent::SetTexture(const char* fileName, bool load) {
    const KvWString name(fileName);
    if (name.EqualsString(mTextureName)) {
        return;
    }
    mTextureName = name;
    // The string-table id belonged to the old name. Marking the name inline makes WriteRecord
    // store the new text instead of that id.
    mTextureNameId = kUIInlineName;
    if (load && mMesh) {
        PutTextureLayer(*mMesh, AcquireTexture(), kTintedStage);
        mMesh->RefreshMaterialState();
    }
}

// On false the output is not written, so a caller's initial value survives; the other value
// helpers behave the same way.
bool KvUIIntParam(const KvGameMessage* message, int32_t i, int32_t* value) {
    const KvObject* param = message ? message->GetParam(i) : nullptr;
    if (!param || param->GetTypedClassId() != kClassId_KvInt) {
        return false;
    }
    *value = param->GetInt();
    return true;
}

// Int and long are distinct kinds with no conversion between them: an int parameter is refused
// here.
bool KvUILongParam(const KvGameMessage* message, int32_t i, int32_t* value) {
    const KvObject* param = message ? message->GetParam(i) : nullptr;
    if (!param || param->GetTypedClassId() != kClassId_KvLong) {
        return false;
    }
    *value = param->GetLong();
    return true;
}

bool KvUIStrParam(const KvGameMessage* message, int32_t i, const char16_t** units) {
    const KvObject* param = message ? message->GetParam(i) : nullptr;
    if (!param || param->GetTypedClassId() != kClassId_KvUIStr) {
        return false;
    }
    *units = param->GetUIStr();
    return true;
}

bool KvUIBoolParam(const KvGameMessage* message, int32_t i, bool* value) {
    const KvObject* param = message ? message->GetParam(i) : nullptr;
    if (!param || param->GetTypedClassId() != kClassId_KvBool) {
        return false;
    }
    *value = param->GetBool();
    return true;
}

// The cast also gives null for a parameter that is an object of some other kind.
KvComponent* KvUIComponentParam(const KvGameMessage* message, int32_t i) {
    return dynamic_cast<KvComponent*>(message ? message->GetParam(i) : nullptr);
}

// The reference is taken before the parameter is added, so the message never holds a component it
// has no reference to.
bool KvUIAddComponentParam(KvGameMessage* message, KvComponent* component) {
    if (!message || !component || !component->AddRef()) {
        return false;
    }
    // A refused parameter drops the reference it was given.
    return message->AddParam(component);
}
