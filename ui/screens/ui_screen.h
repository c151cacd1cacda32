#pragma once

#include <cstdint>

#include "foundation/strings/wide_string.h"
#include "ui/framework/container.h"

// The base of the menu screens: a container the root opens and closes by name. Its record
// begins with the shell name of the scene shown behind it; a control named "PDA_CENTER" acts as
// the escape key; Accept (188) and Back (189) are the screen-wide actions, Back returning to the
// screen that opened this one. The shell scene itself comes with the menu scene view.
class UIScreen : public KvContainer {
public:
    // A shell string id that names no string.
    static constexpr int32_t kNoShellString = -1;

    UIScreen() = default;
    ~UIScreen() override = default;

    // The shell string id and name, then the container record. An id other than -1 replaces
    // the name by that string's text.
    void Read(KvBinaryReader& in) override;
    void WriteRecord(KvBinaryWriter& out) const override;
    // The own quad only while visible.
    void Draw() override;
    // Nothing when the visibility stays as it is.
    void SetVisible(bool on) override;
    void ProcessMessage(KvGameMessage* message) override;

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

private:
    int32_t mShellStringId = kNoShellString;
    KvWString mShellName;
};
