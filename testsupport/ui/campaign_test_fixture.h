#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "data/data_mgr.h"
#include "data/files/campaign_state_file.h"
#include "foundation/streams/binary_writer.h"
#include "foundation/text/str_mgr.h"
#include "framework/mods/mods_system.h"
#include "framework/objects/object_factory.h"
#include "framework/options/directories.h"
#include "platform/files/path.h"
#include "state/default_state_mgr.h"
#include "state/saves/save_game.h"
#include "state/state_mgr.h"
#include "testsupport/ui/menu_test_fixture.h"
#include "ui/controls/image_box.h"
#include "ui/framework/framed_container.h"

// The single-player set-up screens over the game's own data manager, state manager and mods,
// started on a game folder of the test's own as start-up starts them: the campaign states, the
// campaigns and the saves the screens list are files there.
class CampaignScreenTest : public MenuScreenTest {
protected:
    void SetUp() override {
        MenuScreenTest::SetUp();
        mOldFolder = PlatGetCurrentFolder();
        PlatSetCurrentFolder(PlatGamePath(mFolder.Path()));
        mGameState.CreateDirectories();
        mGameState.CreateOptions();
        mGameState.GetDirectories()->SetRoot(KvString(Root().c_str()));
        mGameState.ChangeState(kShellState);
        gKvGameStateMgr = &mGameState;
        gOruStateMgr = &mGameState;
        gIOruStateMgr = &mGameState;
        gKvObjectFactory = &mObjects;
        mObjects.Initialize();
    }
    void TearDown() override {
        DestroyStrMgr();
        gIOruDataMgr = &mData;
        mDataMgr.reset();
        KvModsSystem::Destroy();
        gKvObjectFactory = nullptr;
        gOruStateMgr = nullptr;
        gIOruStateMgr = &OruDefaultStateMgr::Instance();
        PlatSetCurrentFolder(mOldFolder);
        MenuScreenTest::TearDown();
    }

    std::string Root() const { return PlatGamePath(mFolder.Path()); }
    // The screens' table (38) holding these texts.
    void UseTexts(const std::vector<std::pair<uint32_t, const char*>>& texts) {
        std::vector<KvStrMgr::TableSource> tables(39);
        for (const auto& [entry, text] : texts) {
            if (tables[38].mEntries.size() <= entry) {
                tables[38].mEntries.resize(entry + 1, {KvWString(""), 0});
            }
            tables[38].mEntries[entry] = {KvWString(text), 0};
        }
        KvBinaryWriter out;
        KvStrMgr::WriteBinary(out, tables, {});
        mFolder.Write("texts.res", std::string(out.Bytes().begin(), out.Bytes().end()));
        CreateStrMgr();
        ASSERT_TRUE(GetStrMgr()->LoadBinary(mFolder.File("texts.res").c_str()));
    }
    // The game's data read as start-up reads it, the mods named enabled in that order.
    void StartData(const std::vector<std::string>& enabled = {}) {
        std::string set = std::string(KvModsSystem::kModsSetHeader) + "\r\n";
        for (const std::string& mod : enabled) {
            set += mod + "\r\n";
        }
        mFolder.Write("ModsSet.txt", set);
        KvModsSystem::Create()->ScanMods();
        mDataMgr = std::make_unique<OruDataMgr>();
        mDataMgr->SetDirectories(mGameState.GetDirectories());
        mDataMgr->Initialize();
        gIOruDataMgr = mDataMgr.get();
    }
    // A mission record of the data folder: its shown name and its picture.
    void WriteMission(const std::string& file, const char* name, const char* picture = "") {
        mFolder.Write("data/mission/" + file,
                      std::string("<MissionFile>\n\t<VersionNumber>2.000000</VersionNumber>\n") +
                          "\t<Shell>\n\t\t<MapShots>" + picture + "</MapShots>\n\t\t<Name>" + name +
                          "</Name>\n\t\t<SinglePlayer>1</SinglePlayer>\n" + "\t</Shell>\n</MissionFile>\n");
    }
    // A mod shown by `shown` whose campaign plays the missions in order; its path in game form.
    std::string WriteCampaign(const std::string& mod, const char* shown,
                              const std::vector<std::string>& missions) {
        mFolder.Write("mods/" + mod + "/ModsCont.txt", std::string("NAME \"") + shown + "\"\r\n");
        std::string xml = "<Campaign>\n";
        for (const std::string& mission : missions) {
            xml += "\t<Mission>\n\t\t<Filename>" + mission + "</Filename>\n\t</Mission>\n";
        }
        mFolder.Write("mods/" + mod + "/mission/campaign.xml", xml + "</Campaign>\n");
        return Root() + "\\mods\\" + mod + "\\mission\\campaign.xml";
    }
    // A campaign state written by its own writer: its name, its campaign, the missions it has
    // reached (the last one to play next), its difficulty and options.
    void WriteState(const std::string& relative, const char* name, const std::string& campaign,
                    int32_t reached, int32_t difficulty = 0,
                    const std::vector<uint8_t>& options = {0, 0, 0}) {
        CampaignStateFile state;
        state.mCampaignName = KvWString(name);
        state.mCampaignFile = KvFileName(campaign.c_str());
        state.mDifficulty = difficulty;
        for (size_t i = 0; i < 3 && i < options.size(); ++i) {
            state.mOptionFlags[i] = options[i];
        }
        for (int32_t i = 0; i < reached; ++i) {
            state.mHistory.Add(CampaignTeamRecord());
        }
        state.mMissionIndex = reached - 1;
        state.mPreviousMissionIndex = reached - 2;
        KvBinaryWriter out;
        state.WriteBin(out, true);
        mFolder.Write(relative, std::string(out.Bytes().begin(), out.Bytes().end()));
    }
    // A save whose header names the campaign state (empty for a quick mission).
    void WriteSave(const std::string& relative, const std::string& campaignState) {
        SaveGameHeader header;
        header.mTitle = KvWString("Saved");
        header.mMissionFileName = KvFileName("alpha.mis");
        header.mCampaignStateName = KvFileName(campaignState.c_str());
        KvBinaryWriter out;
        WriteSaveGameHeader(out, header);
        mFolder.Write(relative, std::string(out.Bytes().begin(), out.Bytes().end()) + "body");
    }
    bool Exists(const std::string& relative) const { return std::filesystem::exists(mFolder.File(relative)); }
    // A dialog of the root with its three lines and the answers.
    void AddDialog(const char* name) {
        std::unique_ptr<KvComponent> dialog = UIComponentFactory(kUIType_DialogBox);
        dialog->SetStateWord(0x92);
        dialog->SetName(KvWString(name));
        for (const char* line : {"TEXT1", "TEXT2", "TEXT3"}) {
            std::unique_ptr<KvComponent> text = UIComponentFactory(kUIType_TextBox);
            text->SetName(KvWString(line));
            dialog->AddChild(std::move(text));
        }
        dialog->AddChild(Button("YES"));
        dialog->AddChild(Button("NO"));
        mRoot.AddChild(std::move(dialog));
    }
    // Screens the one under test leads to, doing nothing of their own.
    void AddPlainScreens(std::initializer_list<const char*> names) {
        for (const char* name : names) {
            std::unique_ptr<KvComponent> other = UIComponentFactory(kUIType_FirstScreen);
            other->SetStateWord(0x92);
            other->SetName(KvWString(name));
            mRoot.AddChild(std::move(other));
        }
    }
    static std::unique_ptr<KvComponent> Line(const char* name) {
        std::unique_ptr<KvComponent> text = UIComponentFactory(kUIType_TextBox);
        text->SetStateWord(KvComponent::kDefaultState);
        text->SetName(KvWString(name));
        return text;
    }
    static std::unique_ptr<KvComponent> PictureBox() {
        std::unique_ptr<KvComponent> picture = UIComponentFactory(kUIType_ImageBox);
        picture->SetStateWord(KvComponent::kDefaultState);
        picture->SetName(KvWString("MAP_SHOTS"));
        return picture;
    }
    static std::string TextOf(const KvComponent* component) {
        const KvString text = UIScreen::GetControlText(component).ToKvString();
        return text.Chars() ? text.Chars() : "";
    }
    std::string DialogLine(const char* dialog, const char* line) const {
        return TextOf(mRoot.FindChildA(dialog)->AsContainer()->FindChildA(line));
    }

    OruStateMgr mGameState;
    KvObjectFactory mObjects;
    std::unique_ptr<OruDataMgr> mDataMgr;
    std::string mOldFolder;
};
