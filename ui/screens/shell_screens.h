#pragma once

#include "ui/screens/ui_screen.h"

// The intro (UI type 45): the menu follows once its movie is over. No movie opens here yet, so
// the first frame it is shown it hands over to "MAIN".
class UIIntroMovie : public UIScreen {
public:
    void Update() override;

private:
    uint8_t mHandedOver = 0;
};
