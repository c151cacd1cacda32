/*
 * Feeds key files as text through loading and saving, and compares the resulting bindings as plain
 * tuples. The fixture first gives its mapping the name tables of the input layer, since without
 * them a load recognises no action or key. The tests go from reading single files, through a round
 * trip over saved text, to the input manager, whose live mapping must survive a failed load. The
 * last one compares a freshly written default key file with the stored sample.
 */
#include "display/key_mapping.h"

#include <fstream>
#include <iterator>
#include <string>
#include <tuple>
#include <vector>

#include <gtest/gtest.h>

#include "display/input_impl.h"
#include "display/oru_input_mgr.h"
#include "testsupport/data/data_file_test_fixture.h"
#include "tools/sample_keys/sample_keys.h"

namespace {

// {action, key1, key2}
using Binding = std::tuple<int32_t, int32_t, int32_t>;

// Tuples let a whole list be compared with one equality check, order included. The action comes
// first here, while AddBinding takes it last.
std::vector<Binding> Bindings(const KeyMapping& mapping) {
    std::vector<Binding> bindings;
    for (int32_t i = 0; i < mapping.GetBindingCount(); ++i) {
        const KvKeyBinding& b = mapping.GetBinding(i);
        bindings.emplace_back(b.mAction, b.mKey1, b.mKey2);
    }
    return bindings;
}

// The key names of the keyboard as the input layer has them without a window.
class KeyMappingTest : public DataFileTest {
protected:
    // The tables are built between Initialize and Shutdown, while the input layer can report its
    // key names; the mapping then works from its own tables.
    void SetUp() override {
        KvInputImpl& input = KvInputImpl::GetInstance();
        ASSERT_TRUE(input.Initialize(nullptr));
        mMapping.BuildActionTable(&input);
        input.Shutdown();
    }
    KeyMapping mMapping;
};

TEST_F(KeyMappingTest, KeyFilesLoadTheBindingsOfKnownActionsWithTheKeysTheKeyboardNames) {
    struct Case {
        const char* what;
        std::string text;
        bool loads;
        std::vector<Binding> bindings;
        const char* log;
    };
    // In the expected tuples W is key 79 and S is 93, while key_mouse2 is button index 1 and so 54
    // + 1 = 55. Key names are matched by case, so the lower-case w gives -1.
    const Case cases[] = {
        {"a root of another letter case",
         "<keymapping><ActionKeys><bind action=\"forward\" key1=\"W\"/></ActionKeys></keymapping>",
         false,
         {},
         "KeyMapping: Invalid XML root node"},
        {"forward with only key1",
         "<KeyMapping><ActionKeys><bind action=\"forward\" key1=\"W\"/></ActionKeys></KeyMapping>",
         true,
         {{1, 79, -1}},
         nullptr},
        {"binds without a known action are dropped",
         "<KeyMapping><ActionKeys><bind action=\"fly\" key1=\"W\"/><bind key1=\"S\" key2=\"A\"/>"
         "<bind action=\"run\" key1=\"key_mouse2\"/></ActionKeys></KeyMapping>",
         true,
         {{12, 55, -1}},
         "KeyMapping: skipped the binding of the unknown action \"fly\" in "},
        {"an action named twice takes the last known name",
         "<KeyMapping><ActionKeys><bind action=\"run\" key1=\"W\" action=\"forward\" action=\"fly\"/>"
         "</ActionKeys></KeyMapping>",
         true,
         {{1, 79, -1}},
         nullptr},
        {"mouse names, an empty key and a name this layout lacks",
         "<KeyMapping><ActionKeys><bind action=\"analog_zoom_in\" key1=\"key_mwheelup\" key2=\"\"/>"
         "<bind action=\"use_item\" key1=\"\xC3\x84\" key2=\"key_mouse1\"/>"
         "<bind action=\"select_0\" key1=\"w\" key2=\"Keypad Enter\"/></ActionKeys></KeyMapping>",
         true,
         {{208, 52, -1}, {11, -1, 54}, {198, -1, 167}},
         "KeyMapping: the key \"\xC3\x84\" of use_item is no key of this keyboard in "},
        {"elements of other names are passed over, every ActionKeys is read",
         "<KeyMapping><Keys><bind action=\"run\" key1=\"S\"/></Keys><ActionKeys><key action=\"run\"/>"
         "<bind action=\"run\" key1=\"W\" colour=\"red\"/></ActionKeys>"
         "<ActionKeys><bind action=\"forward\" key1=\"S\"/></ActionKeys></KeyMapping>",
         true,
         {{12, 79, -1}, {1, 93, -1}},
         nullptr},
        {"a damaged file", "<KeyMapping><ActionKeys><bind action=\"run\"", false, {}, "KeyMapping: "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        mLog.Clear();
        // Puts a stale binding of action 2 in before each load. It must be gone afterwards even
        // where the load fails, which is why the failing cases expect an empty list.
        mMapping.AddBinding(79, -1, 2);
        EXPECT_EQ(LoadText(mMapping, c.text), c.loads) << mLog.Text();
        EXPECT_EQ(Bindings(mMapping), c.bindings) << "a load starts afresh";
        // A case without a log text demands complete silence, not just the absence of one message.
        if (c.log) {
            EXPECT_TRUE(mLog.Contains(c.log)) << mLog.Text();
        } else {
            EXPECT_TRUE(mLog.Messages().empty()) << mLog.Text();
        }
    }
    EXPECT_FALSE(LoadPath(mMapping, mDir.File("none.keys")));
    EXPECT_TRUE(mLog.Contains("KeyMapping: Could not open file " + mDir.File("none.keys"))) << mLog.Text();
}

// Several bindings of one action stay, in order; applying uses the first. A binding whose action
// has no name is not written, a key without a name is written as the empty text.
TEST_F(KeyMappingTest, SavingAndLoadingKeepsTheBindingsInTheirOrder) {
    OruInputMgr::AddDefaultBindings(mMapping);
    // Three additions for three rules: a second binding of forward, a key 0 that has no name, and
    // an action number that has none.
    mMapping.AddBinding(64, 65, 1);
    mMapping.AddBinding(0, 189, 12);
    mMapping.AddBinding(79, -1, 9999);
    std::vector<Binding> expected = Bindings(mMapping);
    // Drops the binding of 9999, which is not saved. The last one left is then {12, 0, 189}, and
    // it comes back as {12, -1, 189} because key 0 is written as empty text.
    expected.pop_back();
    std::get<1>(expected.back()) = -1;
    const std::string text = SaveText(mMapping);
    // Compares the exact start of the file, up to the third action, to pin down tabs, spacing and
    // the empty key2.
    EXPECT_EQ(
        text.substr(0, text.find("<bind action = \"analog_zoom_in\"")),
        "<KeyMapping>\n\t<ActionKeys>\n\t\t<bind action = \"use_item\" key1 = \"key_mouse1\" key2 = \"\"/>\n"
        "\t\t<bind action = \"run\" key1 = \"key_mouse2\" key2 = \"\"/>\n\t\t");
    EXPECT_NE(text.find("<bind action = \"run\" key1 = \"\" key2 = \"Delete\"/>"), std::string::npos) << text;
    EXPECT_EQ(text.find("9999"), std::string::npos);

    KeyMapping loaded;
    // The copy brings the name tables along and Reset then removes just the bindings, so the new
    // mapping can read the text but starts with an empty list.
    loaded.CopyFrom(mMapping);
    loaded.Reset();
    ASSERT_TRUE(LoadText(loaded, text)) << mLog.Text();
    EXPECT_EQ(Bindings(loaded), expected);
    int32_t key1 = 0;
    int32_t key2 = 0;
    ASSERT_TRUE(loaded.FindBinding(1, key1, key2));
    EXPECT_EQ(key1, 79) << "the first binding of forward, the default's";
    // Key 0 and key -1 are both written as empty text, so a second save matches the first although
    // the numbers differ.
    EXPECT_EQ(SaveText(loaded), text);
}

// A file that is not there, or that does not read, leaves the live mapping as it was; one that
// reads replaces it, without the binds it cannot place.
TEST_F(KeyMappingTest, OnlyAKeyFileThatReadsReplacesTheMapping) {
    OruInputMgr manager;
    KeyMapping* mapping = manager.GetKeyMapping();
    // The keyboard's names, with the built-in bindings.
    mapping->CopyFrom(mMapping);
    // Has to follow CopyFrom, which replaces the bindings with the fixture's empty list.
    OruInputMgr::AddDefaultBindings(*mapping);
    const std::vector<Binding> defaults = Bindings(*manager.GetDefaultKeyMapping());
    ASSERT_EQ(defaults.size(), 53u);
    struct Case {
        const char* what;
        const char* text;
        bool loads;
        std::vector<Binding> after;
        size_t lines;
    };
    // The one case that loads stands last, because the failing ones expect the default bindings to
    // be still in place.
    const Case cases[] = {
        {"missing", nullptr, false, defaults, 0},
        {"cut short", "<KeyMapping><ActionKeys><bind action=\"run\" key1=\"W\"", false, defaults, 1},
        {"another root", "<Keys><ActionKeys><bind action=\"run\" key1=\"W\"/></ActionKeys></Keys>", false,
         defaults, 1},
        {"one unknown action among known ones",
         "<KeyMapping><ActionKeys><bind action=\"run\" key1=\"W\"/><bind action=\"hover\" key1=\"S\"/>"
         "<bind action=\"forward\" key1=\"S\"/></ActionKeys></KeyMapping>",
         true,
         {{12, 79, -1}, {1, 93, -1}},
         1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        mLog.Clear();
        const std::string name = std::string(c.what) + ".keys";
        // A null text leaves the file unwritten, which makes the missing case; it expects no log
        // line, while a file that does not read expects one.
        if (c.text) {
            std::ofstream(mDir.File(name)) << c.text;
        }
        EXPECT_EQ(manager.LoadKeyMapping(KvString(GamePath(name).c_str())), c.loads);
        // The pointer was taken before the loads, so the manager must change this same object
        // rather than put another in its place.
        EXPECT_EQ(Bindings(*mapping), c.after);
        EXPECT_EQ(mLog.Messages().size(), c.lines) << mLog.Text();
    }
}

// The sample data's key file is the default mapping as the game writes it.
TEST(KeyMappingSample, TheSampleKeyFileIsTheDefaultMappingWrittenAgain) {
    TsTempDir dir;
    ASSERT_TRUE(WriteDefaultKeyFile(dir.File("defPlayr.keys")));
    const auto read = [](const std::string& path) {
        // Binary mode keeps the line ends as they are, so the comparison is byte for byte.
        std::ifstream in(path, std::ios::binary);
        return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    };
    const std::string written = read(dir.File("defPlayr.keys"));
    // A file that cannot be opened reads as an empty string, so without this check two absent
    // files would count as equal.
    EXPECT_FALSE(written.empty()) << "written under the name as given";
    EXPECT_EQ(written, read(std::string(TESS_SAMPLE_PLAYER_DIR) + "/defPlayr.keys"))
        << "rewrite it with tess_sample_keys sample/data/player/defPlayr.keys";
}

} // namespace
