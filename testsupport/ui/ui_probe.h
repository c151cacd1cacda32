#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "ui/framework/container.h"

class KvGameMessage;

// A message as a line of a test's notes: its id and its parameters, "179(MAIN,0,1)" (strings as
// their text, booleans 0 or 1, numbers in decimal, a component as its name in brackets).
std::string TsUIMessageText(const KvGameMessage* message);

// A component of a test that notes, as "NAME ..." lines into a list the test keeps, what reaches
// it: every message (as TsUIMessageText), its pressed look going on and off ("NAME +pressed",
// "NAME -pressed"), and the focus ("NAME focus", "NAME blur"). Then it does what a plain one does.
class TsUIProbe : public KvComponent {
public:
    TsUIProbe(std::vector<std::string>* notes, const char* name, uint32_t state);
    void ProcessMessage(KvGameMessage* message) override;
    void SetState(uint32_t mask, bool on) override;
    void OnFocus(bool gained) override;

private:
    std::vector<std::string>* mNotes;
};

// The same for a container, a screen of a test: it notes the messages it receives before a plain
// container handles them, and counts the times it was drawn.
class TsUIProbeScreen : public KvContainer {
public:
    TsUIProbeScreen(std::vector<std::string>* notes, const char* name, uint32_t state);
    void ProcessMessage(KvGameMessage* message) override;
    void Draw() override;
    int32_t GetDrawCount() const { return mDraws; }

private:
    std::vector<std::string>* mNotes;
    int32_t mDraws = 0;
};
