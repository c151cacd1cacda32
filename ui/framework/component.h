#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "foundation/memory/object.h"
#include "foundation/strings/wide_string.h"
#include "framework/messages/game_message_processor.h"
#include "render/images/color.h"
#include "ui/framework/ui_file_fields.h"

class KvBinaryReader;
class KvBinaryWriter;
class KvCamera;
class KvColorMesh;
class KvContainer;
class KvGameMessage;
class KvSurface;

// The base of every element of the interface: a named rectangle in screen pixels with state and
// alignment bits, a parent, keyboard neighbours, a colour and, when its file asks, one textured
// quad drawn in screen space through the UI camera. UI type 0 is a plain component, usually a
// picture. It is an object, so a message may carry it, and a message processor, so UI messages
// reach it directly; the containers above it hit-test, focus, click and draw it.
class KvComponent : public KvObject, public KvGameMessageProcessor {
public:
    // Every UI class answers this class id.
    static constexpr uint16_t kClassId = 54;

    // State bits.
    static constexpr uint32_t kVisible = 0x1;
    static constexpr uint32_t kEnabled = 0x2;
    static constexpr uint32_t kHighlighted = 0x4;
    static constexpr uint32_t kFocusable = 0x8;
    static constexpr uint32_t kDefaultState = 0x13;
    // Set by every container: focus navigation wraps round at the ends.
    static constexpr uint32_t kWraps = 0x80;
    static constexpr uint32_t kPressed = 0x100;
    static constexpr uint32_t kAutoRepeat = 0x200;

    // Alignment bits 8-11: how a child enters a sliding container.
    static constexpr uint32_t kSlideMask = 0xF00;
    static constexpr uint32_t kSlideFromLeft = 0x100;
    static constexpr uint32_t kSlideFromRight = 0x200;

    // The draw pass of every UI mesh.
    static constexpr uint32_t kDrawPass = 3;
    // Every UI quad lies this deep.
    static constexpr float kQuadDepth = 0.01f;

    KvComponent();
    ~KvComponent() override;
    KvComponent(const KvComponent&) = delete;
    KvComponent& operator=(const KvComponent&) = delete;

    uint16_t GetClassId() const override { return kClassId; }
    // The base component record of a UI file. A record cut short leaves the reader failed; the
    // container reading it drops the component.
    void Read(KvBinaryReader& in) override;
    // The inverse of Read: what a UI file holds for this component. The object's own stream
    // write stays empty, as a component is never streamed as an object.
    virtual void WriteRecord(KvBinaryWriter& out) const;
    // The UI type id the factory made this component under, which its child record begins with.
    uint8_t GetUIType() const { return mUIType; }
    void SetUIType(uint8_t type) { mUIType = type; }

    // ---- the operations every class may override, in their order ----
    virtual bool IsContainer() const { return false; }
    // Null for a component that is no container.
    virtual KvContainer* AsContainer() { return nullptr; }
    virtual void SetPosition(int32_t x, int32_t y);
    virtual void MoveBy(int32_t dx, int32_t dy);
    virtual int32_t Initialize() { return 0; }
    virtual void OnFocus(bool gained) { (void)gained; }
    // The absolute position from the parent's and its child offset.
    virtual void UpdateLayout();
    // This component when it is visible and holds the screen point, else null.
    virtual KvComponent* HitTest(int32_t x, int32_t y);
    virtual bool IsFocused() const;
    virtual KvComponent* GetFocus() const { return nullptr; }
    virtual void SetFocus(KvComponent* component) { (void)component; }
    // The quad mesh when the file asks for one, built and filled.
    virtual void CreateGraphics();
    virtual void ReleaseGraphics();
    virtual void RestoreGraphics();
    // One frame: PreDraw, Draw, PostDraw.
    virtual void Update();
    virtual void PreDraw() {}
    // The quad through the UI camera, rewritten from the current position, size and colour.
    virtual void Draw();
    virtual void PostDraw() {}
    virtual void SetScale(float scaleX, float scaleY, float pivotX, float pivotY);
    virtual void ApplyScale();
    virtual void BuildGeometry();
    virtual void UpdateGraphics();
    // One quad of the mesh: screen rectangle in fractions of the frame, texture rectangle in
    // texture fractions. A transparent black colour leaves the vertex colours as they are.
    virtual void SetQuad(const KvUIRect& screen, const KvUIRect& texture, uint32_t firstVertex,
                         uint32_t firstTriangle, const KvColor& color);
    virtual void SetEditing(bool on) { (void)on; }
    // A component holds no children: the child is deleted and false returned.
    virtual bool AddChild(std::unique_ptr<KvComponent> child);
    // Clearing exactly the enabled bit clears the highlight with it.
    virtual void SetState(uint32_t mask, bool on);
    virtual void SetVisible(bool on) { SetState(kVisible, on); }
    // Local pixels within the size.
    virtual bool Contains(int32_t x, int32_t y) const;

    // Highlight (178) and navigation requests (184, code 1) to the parent.
    void ProcessMessage(KvGameMessage* message) override;

    // ---- the rest of the component ----
    uint32_t GetState() const { return mState; }
    bool HasState(uint32_t mask) const { return (mState & mask) == mask; }
    // Replaces the whole state word, as a UI file does.
    void SetStateWord(uint32_t state) { mState = state; }
    uint32_t GetVariant() const { return mVariant; }
    void SetVariant(uint32_t variant) { mVariant = variant; }
    uint32_t GetAlignment() const { return mAlignment; }
    // Off clears the value's bits; on with 1-3 replaces bits 0-1, with 4-12 bits 2-3; any other
    // value is added.
    void SetAlignment(uint32_t value, bool on);
    // For 1-3 and 4, 8, 12 the horizontal or vertical field equals the value; for any other
    // value all its bits are set.
    bool HasAlignment(uint32_t value) const;
    uint32_t GetStyle() const { return mStyle; }
    void SetStyle(uint32_t style) { mStyle = style; }
    const KvWString& GetName() const { return mName; }
    void SetName(const KvWString& name) { mName = name; }
    KvContainer* GetParent() const { return mParent; }
    void SetParent(KvContainer* parent) { mParent = parent; }
    KvComponent* GetOpener() const { return mOpener; }
    void SetOpener(KvComponent* opener) { mOpener = opener; }

    int32_t GetRelativeX() const { return mRelativeX; }
    int32_t GetRelativeY() const { return mRelativeY; }
    void SetRelativePosition(int32_t x, int32_t y) {
        mRelativeX = x;
        mRelativeY = y;
    }
    int32_t GetX() const { return mX; }
    int32_t GetY() const { return mY; }
    int32_t GetWidth() const { return mWidth; }
    int32_t GetHeight() const { return mHeight; }
    void SetWidth(int32_t width) { mWidth = width; }
    void SetSize(int32_t width, int32_t height) {
        mWidth = width;
        mHeight = height;
    }
    int32_t GetChildOffsetX() const { return mChildOffsetX; }
    int32_t GetChildOffsetY() const { return mChildOffsetY; }
    void SetChildOffset(int32_t x, int32_t y) {
        mChildOffsetX = x;
        mChildOffsetY = y;
    }

    uint32_t GetColorRef() const { return mColorRef; }
    void SetColorRef(uint32_t reference) { mColorRef = reference; }
    // The palette's colour of the reference; transparent black for none.
    KvColor GetColor() const;
    // The palette's colour of colour-list entry i; transparent black past the list, for none and
    // for a reference the palette cannot resolve, which leaves a quad's vertex colours alone.
    KvColor GetListColor(uint32_t i) const;
    // The neighbour's child index in direction 0-3, or -1 for none (and for any other direction).
    int32_t GetNeighbour(int32_t direction) const;
    void SetNeighbour(int32_t direction, uint8_t index);

    float GetTextureWidth() const { return mTextureWidth; }
    float GetTextureHeight() const { return mTextureHeight; }
    void SetTextureSize(float width, float height) {
        mTextureWidth = width;
        mTextureHeight = height;
    }
    const KvWString& GetTextureName() const { return mTextureName; }
    uint16_t GetTextureNameId() const { return mTextureNameId; }
    // The name as a file gives it: inline, or the string-table entry `id` (table 0) when the id
    // is not kUIInlineName.
    void SetTextureName(const KvWString& name, uint16_t id = kUIInlineName);
    // A new name is kept; with `load` and a mesh it becomes the quad's texture at once. An equal
    // name changes nothing.
    void SetTexture(const char* fileName, bool load);
    const std::vector<KvUIRect>& GetFrames() const { return mFrames; }
    void AddFrame(const KvUIRect& frame) { mFrames.push_back(frame); }
    const std::vector<uint32_t>& GetColorList() const { return mColorList; }
    void AddColorListEntry(uint32_t reference) { mColorList.push_back(reference); }
    // An entry past the list changes nothing.
    void SetColorListEntry(size_t i, uint32_t reference) {
        if (i < mColorList.size()) {
            mColorList[i] = reference;
        }
    }
    bool HasMesh() const { return mHasMesh != 0; }
    void SetHasMesh(bool on) { mHasMesh = on ? 1 : 0; }
    uint8_t GetRenderMode() const { return mRenderMode; }
    void SetRenderMode(uint8_t mode) { mRenderMode = mode; }
    uint32_t GetQuadCount() const { return mQuadCount; }
    uint8_t GetRootByte() const { return mRootByte; }
    void SetRootByte(uint8_t value) { mRootByte = value; }
    float GetScaleX() const { return mScaleX; }
    float GetScaleY() const { return mScaleY; }
    // Null while the graphics are not created.
    KvColorMesh* GetMesh() const { return mMesh.get(); }

    // The camera every UI mesh is drawn through: the display's overlay camera, null while there
    // is none.
    static KvCamera* GetUICamera();

    // One quad of any UI mesh, as SetQuad writes it.
    static void WriteQuad(KvColorMesh& mesh, const KvUIRect& screen, const KvUIRect& texture,
                          uint32_t firstVertex, const KvColor& color);
    // Gives the mesh `quads` quads and the UI's layers, blended unless `opaque`, textured by the
    // surface (the caller's reference goes to the layer; null for none).
    static void BuildQuadMesh(KvColorMesh& mesh, uint32_t quads, bool opaque, KvSurface* surface);
    // A texture layer of the stage code on the surface, in place of the mesh's old one; the
    // caller's reference to the surface goes to the layer.
    static void PutTextureLayer(KvColorMesh& mesh, KvSurface* surface, uint32_t stage);
    // The texture manager's surface of a UI texture file, one reference the caller gives back;
    // null without a texture manager or a name.
    static KvSurface* AcquireUITexture(const KvWString& name);

protected:
    // The surface of the texture name, one reference the caller gives back; null without a
    // texture manager or a name.
    KvSurface* AcquireTexture() const { return AcquireUITexture(mTextureName); }

    uint32_t mQuadCount = 1;
    std::unique_ptr<KvColorMesh> mMesh;

private:
    KvComponent* mOpener = nullptr;
    uint32_t mState = kDefaultState;
    uint32_t mVariant = 0;
    uint32_t mAlignment = 0;
    KvContainer* mParent = nullptr;
    KvWString mName;
    uint32_t mStyle = 0;
    int32_t mRelativeX = 0;
    int32_t mRelativeY = 0;
    int32_t mX = 0;
    int32_t mY = 0;
    int32_t mWidth = 0;
    int32_t mHeight = 0;
    int32_t mChildOffsetX = 0;
    int32_t mChildOffsetY = 0;
    float mScaleX = 1.0f;
    float mScaleY = 1.0f;
    float mPivotX = 0.5f;
    float mPivotY = 0.5f;
    uint32_t mColorRef = kUINoColor;
    uint8_t mNeighbours[4] = {kUINoNeighbour, kUINoNeighbour, kUINoNeighbour, kUINoNeighbour};
    float mTextureWidth = 0.0f;
    float mTextureHeight = 0.0f;
    std::vector<KvUIRect> mFrames;
    std::vector<uint32_t> mColorList;
    KvWString mTextureName;
    uint8_t mRootByte = 0;
    uint8_t mHasMesh = 0;
    uint16_t mTextureNameId = kUIInlineName;
    uint8_t mRenderMode = 1;
    uint8_t mUIType = 0;
};

// Message parameters as the UI reads them: true, with the value, only when parameter i exists
// and is of the kind asked for.
bool KvUIIntParam(const KvGameMessage* message, int32_t i, int32_t* value);
bool KvUILongParam(const KvGameMessage* message, int32_t i, int32_t* value);
// A KvUIStr's units; null for the empty string.
bool KvUIStrParam(const KvGameMessage* message, int32_t i, const char16_t** units);
bool KvUIBoolParam(const KvGameMessage* message, int32_t i, bool* value);
// A component parameter; null when there is none at i.
KvComponent* KvUIComponentParam(const KvGameMessage* message, int32_t i);
// Appends the component as a parameter. The message takes a reference of its own, so releasing
// it leaves the component alive; the tree still owns it, so such a message is delivered before
// the component goes. False, with nothing appended, when no reference can be taken.
bool KvUIAddComponentParam(KvGameMessage* message, KvComponent* component);
