#pragma once

#include <string>

#include <gtest/gtest.h>

#include "platform/input/input_devices.h"
#include "platform/window/event_pump.h"
#include "platform/window/window.h"

// The input devices open over SDL's events, with nothing left waiting from an earlier test, and
// closed again after: SDL's queue outlives a test, so what one test pushed never reaches another.
class TsInputDevicesTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string error;
        ASSERT_TRUE(PlatOpenInputDevices(&error)) << error;
        PlatPumpEvents();
        PlatClearEvents();
    }
    void TearDown() override {
        PlatCloseInputDevices();
        PlatClearEvents();
    }
};
