#pragma once

#include <cstdint>
#include <memory>

class KvComponent;

// UI type ids, the one class registry of the interface: a UI file announces each component by
// its id. Ids 62 to 255 name nothing.
enum KvUIType : uint8_t {
    kUIType_Component = 0,
    kUIType_Container = 1,
    kUIType_RootContainer = 2,
    kUIType_Text = 3,
    kUIType_Image = 4,
    kUIType_TextBox = 5,
    kUIType_TextField = 6,
    kUIType_EditBox = 7,
    kUIType_ParagraphBox = 8,
    kUIType_Selector = 9,
    kUIType_ImageBox = 10,
    kUIType_MultiImage = 11,
    kUIType_HeaderContainer = 12,
    kUIType_TwoTabFrameText = 13,
    kUIType_LookImageText = 14,
    kUIType_LookImageText2 = 15,
    kUIType_TabFrameText = 16,
    kUIType_TabFrameTextMirrored = 17,
    kUIType_StatePanelText = 18,
    kUIType_SlicedBarText = 19,
    kUIType_FramedContainer = 20,
    kUIType_ChatBox = 21,
    kUIType_TitledFramePanel = 22,
    kUIType_FramePanel = 23,
    kUIType_PictureCard = 24,
    kUIType_StatsChart = 25,
    kUIType_DialogBox = 26,
    kUIType_TextButton = 27,
    kUIType_StateImageText = 28,
    kUIType_ColumnTextButton = 29,
    kUIType_IconRows = 30,
    kUIType_PipRows = 31,
    kUIType_Pager = 32,
    // The screens of the menus, each over UIScreen.
    kUIType_FirstScreen = 33,
    kUIType_LastScreen = 57,
    kUIType_MainMenu = 44,
    kUIType_LoadGame = 47,
    kUIType_QuickMission = 52,
    kUIType_IntroMovie = 45,
    kUIType_MultiPregame = 56,
    kUIType_MultiSetup = 57,
    kUIType_Count = 62,
};

// A new component of the class `type` names, built by its constructor only (not initialised,
// read or attached), with its type id set for writing it back; null for an id whose class is not
// built or that names nothing.
std::unique_ptr<KvComponent> UIComponentFactory(uint32_t type);
