#pragma once

#include <cstdint>
#include <string_view>

#include "foundation/strings/string.h"
#include "foundation/strings/wide_string.h"
#include "ui/framework/container.h"

class UIImageBox;
class UIModelEntry;
class UISelector;

// The base of the menu screens: a container the root opens and closes by name. Its record
// begins with the shell name of the scene shown behind it; a control named "PDA_CENTER" acts as
// the escape key; Accept (188) and Back (189) are the screen-wide actions, Back returning to the
// screen that opened this one. The two standard backgrounds take the variant the options name,
// so the menus look different from one run to the next.
class UIScreen : public KvContainer {
public:
    // A shell string id that names no string.
    static constexpr int32_t kNoShellString = -1;

    UIScreen() = default;
    // Gives back a shell scene still held.
    ~UIScreen() override;

    // The shell string id and name, then the container record. An id other than -1 replaces
    // the name by that string's text.
    void Read(KvBinaryReader& in) override;
    void WriteRecord(KvBinaryWriter& out) const override;
    // The background variant first, so the mesh loads it; the shell's map and room names after.
    void CreateGraphics() override;
    // The container's, then the shell scene given back.
    void ReleaseGraphics() override;
    // The container's, then the shell scene loaded again while shown.
    void RestoreGraphics() override;
    // The own quad only while visible.
    void Draw() override;
    // With a shell scene held, the first child, the scene, then the other children over it.
    void UpdateChildren() override;
    // Nothing when the visibility stays as it is: a screen shown twice restarts nothing. Shown,
    // the shell scene is loaded and the camera set on its path; hidden, the scene is given back.
    void SetVisible(bool on) override;
    void ProcessMessage(KvGameMessage* message) override;

    virtual UIScreen* Self() { return this; }
    virtual void Accept() {}
    // Closes this screen and opens its opener, which remembers this one; nothing without an
    // opener in a tree.
    virtual void Back();

    int32_t GetShellStringId() const { return mShellStringId; }
    const KvWString& GetShellName() const { return mShellName; }
    void SetShellName(const KvWString& name, int32_t stringId = kNoShellString) {
        mShellName = name;
        mShellStringId = stringId;
    }
    // Empty until CreateGraphics, and for a screen without a shell.
    const KvString& GetShellMapFile() const { return mShellMapFile; }
    const KvString& GetShellRoomName() const { return mShellRoomName; }
    // Null while no shell scene is held.
    UIModelEntry* GetShellScene() const { return mShellScene; }

    // Nothing without a shell name or with a scene held; else the scene of the shell map, and
    // when it came, the view looks into it.
    void LoadShellScene();
    // The menu view looks into the held scene, in the room of the shell's room name, else its
    // first room.
    void AttachShellScene();
    void ReleaseShellScene();
    // The camera points named the shell name and 0, 1, 2 ..., up to the first one missing: none
    // leaves the camera, one places it, more make a path whose keys are spaced by the distance
    // between the points over the duration.
    void StartCameraPath(float duration = 0.0f);

    // "main_menu.kvb" and "shell_bgd.kvb", exactly so, name their variant 1 to 5 by the options'
    // index 0 to 4; any other name stays.
    static KvWString BackgroundVariant(const KvWString& texture, int32_t shellBackgroundIndex);

    // The text of a control that shows one, a text component or a text box; nothing for another.
    static void SetControlText(KvComponent* control, const KvWString& text);
    // Empty for a control without text.
    static KvWString GetControlText(const KvComponent* control);

protected:
    // The shown name and picture of a selection emptied, each when there is one.
    static void ClearSelection(KvComponent* text, UIImageBox* picture);

public:
    // A list emptied, its page and cursor back at the top, its rows named from `firstRow`.
    static void ResetList(UISelector& list, const char* firstRow);

protected:
    // The first child by z-order, then the menu scene when `withScene`, then the other children over
    // it: the menu soldiers stand in front of the backdrop and behind every control.
    void UpdateChildrenOverScene(bool withScene);
    // Enables or disables the direct child of the name, when there is one.
    void EnableChild(const char* name, bool on);

public:
    // To the local player only, posted and released.
    static void PostToLocalPlayer(KvGameMessage* message);
    // The entry of the list an activated row of `list` stands for: the page's first entry plus
    // the row's value, which is layout data; -1 when the value is no row of the page or the entry
    // is past the `entries`.
    static int32_t ActivatedRow(const UISelector* list, const KvComponent& row, size_t entries);
    // Rows and tabs are told apart by the start of their names.
    static bool NameStartsWith(const KvWString& name, std::u16string_view prefix);

private:
    UIModelEntry* mShellScene = nullptr;
    int32_t mShellStringId = kNoShellString;
    KvWString mShellName;
    KvString mShellMapFile;
    KvString mShellRoomName;
};
