/*
 * Drives the input page of the options screen and its key dialogs through clicks and posted
 * messages, then checks what the rows, the key mapping, the options and the files on disk hold.
 * Three copies of the state matter: the live mapping and options, the working copy the open screen
 * edits, and the saved files. Most tests therefore prepare the live state or the folder first,
 * open the screen, act, and compare before and after ACCEPT. Input arrives as messages, and the
 * checks follow directly, so the tests rely on a message having been handled when Post returns.
 */
#include "ui/screens/options_input.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "foundation/files/file_data.h"
#include "testsupport/foundation/text.h"
#include "testsupport/platform/full_disk.h"
#include "testsupport/ui/options_test_fixture.h"
#include "ui/controls/selector.h"
#include "ui/screens/key_capture_dialog.h"
#include "ui/screens/key_files_dialog.h"
#include "ui/screens/save_keys_dialog.h"

namespace {

// {action, key1, key2}
using Binding = std::tuple<int32_t, int32_t, int32_t>;
using Texts = std::vector<std::string>;

// Actions and key indices as the key files name them.
constexpr int32_t kForward = 1;
constexpr int32_t kBackward = 2;
// This action has no text in the interface, so the page leaves it out of its rows. The tests use
// it to show that an unlisted binding survives ACCEPT and RESET.
constexpr int32_t kScreenshot = 111;
constexpr int32_t kKeyEscape = 63;
constexpr int32_t kKey1 = 64;
constexpr int32_t kKeyW = 79;
constexpr int32_t kKeyS = 93;
constexpr int32_t kKeyF4 = 124;
constexpr int32_t kKeyF5 = 125;
constexpr int32_t kKeyUp = 181;
constexpr int32_t kMouse1 = 54;
constexpr int32_t kMouse2 = 55;
// Below the keyboard and past the mouse: a key index with no name.
constexpr int32_t kNamelessKey = 62;

// Chars() can be null, and a std::string must not be built from null, so that case becomes the
// empty string. The local keeps the characters alive until they are copied into the result.
std::string OptKeysNarrow(const KvWString& text) {
    const KvString narrow = text.ToKvString();
    return narrow.Chars() ? narrow.Chars() : "";
}

// A file that cannot be opened reads as an empty string, the same as an empty file.
std::string OptKeysRead(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Writes the attributes with no spaces around "=", while the game's own saver writes them with
// spaces. A search for the spaced form therefore finds only a file the game has saved. The names
// go in unescaped, so they must not hold quotes or markup.
std::string OptKeysFile(const char* action, const char* key) {
    return std::string("<KeyMapping><ActionKeys><bind action=\"") + action + "\" key1=\"" + key +
           "\"/></ActionKeys></KeyMapping>";
}

// The options of the shipped interface with the game's own key mappings and a file registry, and
// the key dialogs of the root worked as the player works them.
class OptKeysWorld {
public:
    // The members are built before this body runs, so the folder of mWorld already exists here.
    // The key folder has to be there before a test writes into it or lists it.
    OptKeysWorld() { std::filesystem::create_directories(KeyFolder()); }

    KeyMapping& Mapping() { return *mWorld.mInput.GetKeyMapping(); }
    // Replaces all bindings and keeps the order given, which is also the order of the listed rows.
    // A key of -1 means an empty column. AddBinding takes the keys before the action, the reverse
    // of the tuple.
    void SetMapping(const std::vector<Binding>& bindings) {
        Mapping().Reset();
        for (const auto& [action, key1, key2] : bindings) {
            Mapping().AddBinding(key1, key2, action);
        }
    }
    // Keeps the mapping's own order and both key columns as they are, so comparing with a list
    // checks order and column as well as content.
    std::vector<Binding> MappingBindings() {
        std::vector<Binding> out;
        for (int32_t i = 0; i < Mapping().GetBindingCount(); ++i) {
            const KvKeyBinding& b = Mapping().GetBinding(i);
            out.emplace_back(b.mAction, b.mKey1, b.mKey2);
        }
        return out;
    }
    UISelector& List() { return *mWorld.mScreen->GetInputPage().GetActionList(); }
    // Goes through the items by index, whether or not they are scrolled into view. A row is the
    // action's text and its keys joined by commas, with an empty column left out: "Forward,W,Up"
    // or "Back,S".
    Texts Rows() {
        Texts rows;
        for (int32_t i = 0; i < List().GetItemCount(); ++i) {
            rows.push_back(OptKeysNarrow(List().GetItem(i)));
        }
        return rows;
    }
    // The component at the path from the root.
    KvComponent* Find(std::initializer_list<const char16_t*> path) const {
        // The cast lets the const helpers share this walk, which itself changes nothing. Callers
        // such as Click do get a component they may change.
        KvComponent* at = &const_cast<KvRootContainer&>(mWorld.mRoot);
        for (const char16_t* name : path) {
            // A name that is not found, or a step into something that is no container, makes the
            // pointer null, and it stays null for the rest of the path. An empty path gives the
            // root.
            KvContainer* container = at ? at->AsContainer() : nullptr;
            at = container ? container->FindChild(name) : nullptr;
        }
        return at;
    }
    // Paths start at the root, so they name the dialog first; those given to mWorld.Click begin
    // inside the options screen. The assertion leaves only this helper, so callers wrap the call
    // in ASSERT_NO_FATAL_FAILURE to stop the test as well.
    void Click(std::initializer_list<const char16_t*> path) {
        KvComponent* control = Find(path);
        ASSERT_NE(control, nullptr);
        control->GetParent()->ClickChild(control);
    }
    // A component that is not found counts as disabled. A check for "not enabled" means something
    // only if the same path was seen enabled before.
    bool Enabled(std::initializer_list<const char16_t*> path) const {
        const KvComponent* c = Find(path);
        return c && c->HasState(KvComponent::kEnabled);
    }
    std::string Text(std::initializer_list<const char16_t*> path) const {
        return OptKeysNarrow(UIScreen::GetControlText(Find(path)));
    }
    // The pointer comes to rest over the middle of the component.
    void Hover(std::initializer_list<const char16_t*> path) {
        const KvComponent* c = Find(path);
        ASSERT_NE(c, nullptr);
        // The message carries x first and then y. RemoveRef at the end gives up the reference that
        // Create handed to this function.
        KvGameMessage* moved = KvGameMessage::Create(kMsgID_CursorMoved);
        moved->AddLong(c->GetX() + c->GetWidth() / 2);
        moved->AddLong(c->GetY() + c->GetHeight() / 2);
        mWorld.mMessages.Post(moved, 0);
        moved->RemoveRef();
    }
    // The input manager reporting a key pressed while it captures.
    void Press(int32_t key) {
        // Posted whether or not a capture is running, which lets a test send a further key after
        // the dialog has closed.
        KvGameMessage* captured = KvGameMessage::Create(kMsgID_KeyCaptured);
        captured->AddLong(key);
        mWorld.mMessages.Post(captured, 0);
        captured->RemoveRef();
    }
    // The slot counts the visible rows from 0, so slot 0 clicks "ACTION_KEY0". In a scrolled list
    // a slot is not the index of the item.
    void SelectRow(int32_t slot) {
        const std::string row = "ACTION_KEY" + std::to_string(slot);
        // The temporary string behind c_str() lives until the end of this whole statement, so the
        // pointer is good for the length of the click. Stored in a variable of its own it would
        // dangle.
        mWorld.Click(
            {u"INPUT", u"INPUT_ACTION_BOX", u"INPUT_ACTION_LIST", TsUnits(KvWString(row.c_str())).c_str()});
    }
    // Needs the dialog to be in the root, as the cast is dereferenced unchecked. It need not be
    // open: a closed dialog can still be found and asked for its key.
    UIKeyCaptureDialog& KeyDialog() { return *dynamic_cast<UIKeyCaptureDialog*>(Find({u"DIALOG_KEYMAP"})); }
    // The key folder, on this machine.
    std::string KeyFolder() const { return mWorld.mFolder.Path() + "/data/player"; }
    std::string KeyFile(const std::string& name) const { return KeyFolder() + "/" + name; }
    void WriteKeyFile(const std::string& name, const std::string& text) const {
        // The temporary stream is flushed and closed at the end of the statement, so the file is
        // complete before a dialog lists the folder.
        std::ofstream(KeyFile(name), std::ios::binary) << text;
    }
    Texts FolderFiles() const {
        Texts names;
        for (const auto& entry : std::filesystem::directory_iterator(KeyFolder())) {
            names.push_back(entry.path().filename().string());
        }
        // A directory is iterated in no defined order, so the names are sorted to compare with a
        // fixed list. Folders count as entries here too.
        std::sort(names.begin(), names.end());
        return names;
    }
    // The rows as the dialog names them, "RAID" for raid.keys. A missing list gives no rows, just
    // as an empty one does.
    Texts FileRows(const char16_t* dialog) {
        const auto* list = dynamic_cast<UISelector*>(Find({dialog, u"BOX", u"SAVE_LIST"}));
        Texts rows;
        for (int32_t i = 0; list && i < list->GetItemCount(); ++i) {
            rows.push_back(OptKeysNarrow(list->GetItem(i)));
        }
        return rows;
    }
    // The real file name with its extension, unlike the row's text. It is empty when the dialog is
    // not found or no file is selected.
    std::string Selected(const char16_t* dialog) {
        const auto* files = dynamic_cast<UIKeyFilesDialog*>(Find({dialog}));
        const KvFileName* file = files ? files->SelectedFile() : nullptr;
        return file ? OptKeysNarrow(KvWString(file->GetFileName())) : "";
    }
    // Reads the working copy of the open screen, not the live options, and gives "" when there is
    // no such copy or no name in it.
    std::string EditKeyFileName() const {
        const OruOptions* edit = mWorld.mScreen->GetEditOptions();
        return edit && edit->mDefaultKeyMappingFilename.Chars() ? edit->mDefaultKeyMappingFilename.Chars()
                                                                : "";
    }
    // "NEXT" of the dialog's list pressed `times`.
    void Scroll(const char16_t* dialog, int32_t times) {
        for (int32_t i = 0; i < times; ++i) {
            Click({dialog, u"BOX", u"SAVE_LIST", u"NEXT"});
        }
    }
    // A name typed into "DIALOG_EDIT" and confirmed.
    void TypeName(const char* name) {
        // The text is put into the control directly, without key presses. The edit dialog must be
        // open already, through "NEW_SAVE".
        UIScreen::SetControlText(Find({u"DIALOG_EDIT", u"EDIT"}), KvWString(name));
        Click({u"DIALOG_EDIT", u"YES"});
    }

    // Declared ahead of mWorld, so the registry is built before the screens and destroyed after
    // them. Swapping the two members would reverse both.
    KvFileData mFiles;
    OptionsWorld mWorld;
};

// A key given to the row of the forward action: what the rows show, and what ACCEPT writes into the
// key mapping.
TEST(OptionsInputTest, AKeyCaughtForARowTakesItFromWhereverItWasAndKeepsTheLastTwo) {
    struct Case {
        const char* what;
        std::vector<Binding> mapping;
        int32_t key;
        Texts rows;
        // The whole mapping after ACCEPT, in its original order. It can differ from the rows,
        // which hide empty columns and unlisted actions.
        std::vector<Binding> accepted;
    };
    // In the first case W is the older key of {W, Up}: it drops out, Up moves to the first column
    // and 1 takes the second. In the third case S leaves {S, Up}, so the mapping holds -1 and then
    // Up, while the row skips the empty column and reads "Back,Up".
    const Case cases[] = {
        {"a third key drops the older",
         {{kForward, kKeyW, kKeyUp}, {kBackward, kKeyS, -1}},
         kKey1,
         {"Forward,Up,1", "Back,S"},
         {{kForward, kKeyUp, kKey1}, {kBackward, kKeyS, -1}}},
        {"a second key joins the first",
         {{kForward, kKeyW, -1}},
         kKeyS,
         {"Forward,W,S"},
         {{kForward, kKeyW, kKeyS}}},
        {"a key another action had leaves it with its other key in the first column",
         {{kForward, kKeyW, -1}, {kBackward, kKeyS, kKeyUp}},
         kKeyS,
         {"Forward,W,S", "Back,Up"},
         {{kForward, kKeyW, kKeyS}, {kBackward, -1, kKeyUp}}},
        {"a key the row has changes nothing",
         {{kForward, kKeyW, kKeyUp}},
         kKeyUp,
         {"Forward,W,Up"},
         {{kForward, kKeyW, kKeyUp}}},
        {"a key without a name changes nothing",
         {{kForward, kKeyW, -1}},
         kNamelessKey,
         {"Forward,W"},
         {{kForward, kKeyW, -1}}},
        {"a mouse button shows the text of its name",
         {{kForward, kKeyW, -1}},
         kMouse1,
         {"Forward,W,Mouse 1"},
         {{kForward, kKeyW, kMouse1}}},
        {"an action without a text is neither listed nor changed",
         {{kScreenshot, kKeyF4, -1}, {kForward, kKeyW, -1}},
         kKeyF4,
         {"Forward,W,F4"},
         {{kScreenshot, kKeyF4, -1}, {kForward, kKeyW, kKeyF4}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case gets a world of its own, so no binding, file or open screen carries over from
        // the case before.
        OptKeysWorld keys;
        // Set before the screen opens, because the page then works on its own copy of the keys
        // until ACCEPT.
        keys.SetMapping(c.mapping);
        keys.mWorld.OpenFromMain();
        ASSERT_NE(keys.mWorld.mScreen->GetEditOptions(), nullptr);
        EXPECT_TRUE(keys.mWorld.Visible({u"INPUT", u"INPUT_ACTION_BOX"})) << "the page opens on the bindings";
        // Row 0 is the forward action in each case. Even where the screenshot comes first in the
        // mapping, it takes up no row.
        keys.SelectRow(0);
        ASSERT_NO_FATAL_FAILURE(keys.mWorld.Click({u"INPUT", u"MAP_KEY"}));
        ASSERT_EQ(keys.mWorld.OpenNames(), (Texts{"OPTIONS", "DIALOG_KEYMAP"}));
        keys.Press(c.key);
        EXPECT_EQ(keys.mWorld.OpenNames(), Texts{"OPTIONS"}) << "any key closes the dialog";
        EXPECT_EQ(keys.Rows(), c.rows);
        EXPECT_EQ(keys.MappingBindings(), c.mapping) << "nothing reaches the mapping before ACCEPT";
        ASSERT_NO_FATAL_FAILURE(keys.mWorld.Click({u"ACCEPT"}));
        // A key is taken away only from listed actions. In the last case F4 stays with the
        // screenshot and is given to forward too, so both hold it after ACCEPT.
        EXPECT_EQ(keys.MappingBindings(), c.accepted);
    }
}

// RESET lists the default keys, and ACCEPT writes them into the key mapping and its file; an
// action the page does not list keeps its key.
TEST(OptionsInputTest, ResetThenAcceptSavesTheDefaultKeysInTheKeyFile) {
    OptKeysWorld keys;
    // Copied before the two changes below, so this is the game's own mapping and the basis for
    // what is expected at the end.
    std::vector<Binding> defaults = keys.MappingBindings();
    // One listed and one unlisted action are changed in the live mapping. RESET has to bring
    // forward back to W but leave the screenshot on F5.
    keys.Mapping().SetBindingKeys(kForward, kKey1, -1);
    keys.Mapping().SetBindingKeys(kScreenshot, kKeyF5, -1);
    keys.mWorld.OpenFromMain();
    const Texts shown = keys.Rows();
    ASSERT_EQ(shown.size(), defaults.size() - 1) << "all but the screenshot have a text";
    EXPECT_NE(std::find(shown.begin(), shown.end(), "Forward,1"), shown.end());
    ASSERT_NO_FATAL_FAILURE(keys.mWorld.Click({u"RESET"}));
    const Texts reset = keys.Rows();
    EXPECT_NE(std::find(reset.begin(), reset.end(), "Forward,W"), reset.end());
    EXPECT_EQ(std::find(reset.begin(), reset.end(), "Forward,1"), reset.end());
    ASSERT_NO_FATAL_FAILURE(keys.mWorld.Click({u"ACCEPT"}));
    // The expected mapping is the defaults with a single difference, the first key of the
    // screenshot.
    for (Binding& binding : defaults) {
        if (std::get<0>(binding) == kScreenshot) {
            std::get<1>(binding) = kKeyF5;
        }
    }
    EXPECT_EQ(keys.MappingBindings(), defaults);
    KeyMapping saved;
    saved.CopyFrom(keys.Mapping());
    // The path goes from the host's form to the game's form and then through the registry, whose
    // entry is what Load takes. The log text explains a failed load.
    ASSERT_TRUE(
        saved.Load(keys.mFiles.RegisterPath(KvFileName(PlatGamePath(keys.KeyFile("defPlayr.keys")).c_str()))))
        << keys.mWorld.mLog.Text();
    int32_t key1 = 0;
    int32_t key2 = 0;
    ASSERT_TRUE(saved.FindBinding(kForward, key1, key2));
    EXPECT_EQ(key1, kKeyW);
    ASSERT_TRUE(saved.FindBinding(kScreenshot, key1, key2));
    EXPECT_EQ(key1, kKeyF5);
    // The file is loaded over a copy that already has bindings, so an equal count shows that
    // loading adds none twice.
    EXPECT_EQ(saved.GetBindingCount(), static_cast<int32_t>(defaults.size()));
}

// ACCEPT saves the key file and the options file, but a file whose bytes would stay the same is
// left alone: not a byte, its time or its inode changes. A rebound key replaces the key file
// alone, a changed option the options file alone.
TEST(OptionsInputTest, AcceptReplacesOnlyTheSettingsFilesWhoseBytesChange) {
    OptKeysWorld keys;
    keys.mWorld.OpenFromMain();
    // The first ACCEPT brings both files into being with settled bytes. Without it, the case with
    // nothing edited would meet files still to be written.
    ASSERT_NO_FATAL_FAILURE(keys.mWorld.Click({u"ACCEPT"}));
    // The key file takes the name's letter case as the registry keeps it.
    const std::string files[] = {PlatHostPath(PlatGamePath(keys.KeyFile("defPlayr.keys"))),
                                 keys.mWorld.mFolder.File("options.xml")};
    for (const std::string& file : files) {
        ASSERT_TRUE(std::filesystem::exists(file)) << file << "\n" << keys.mWorld.mLog.Text();
    }
    // The bytes alone would miss a file rewritten with the same content. The modification time
    // shows any rewrite, and the inode shows whether another file took its place.
    struct Seen {
        std::string mBytes;
        struct stat mStat {};
    };
    // Uses EXPECT rather than ASSERT because the lambda returns a value, and a fatal assertion
    // needs a void function. If stat fails, the record keeps its zeroed fields and the failure is
    // reported.
    const auto see = [](const std::string& path) {
        Seen seen;
        std::ifstream in(path, std::ios::binary);
        seen.mBytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        EXPECT_EQ(stat(path.c_str(), &seen.mStat), 0) << path;
        return seen;
    };
    const struct {
        const char* mWhat;
        std::function<void(OptKeysWorld&)> mEdit;
        bool mReplaced[2]; // the key file, the options file
    } cases[] = {
        {"nothing edited", [](OptKeysWorld&) {}, {false, false}},
        {"a key rebound",
         [](OptKeysWorld& world) {
             world.SelectRow(0);
             world.mWorld.Click({u"INPUT", u"MAP_KEY"});
             world.Press(kKey1);
         },
         {true, false}},
        {"the mouse sensitivity stepped",
         [](OptKeysWorld& world) {
             world.mWorld.Click({u"INPUT", u"MOUSE_NEXT"});
         },
         {false, true}},
    };
    // The cases share one world, so their edits add up, and the state before each one is taken
    // afresh. Rebinding row 0 to key 1 a second time would change no bytes and fail its case.
    for (const auto& c : cases) {
        Seen before[2];
        for (int i = 0; i < 2; ++i) {
            // A time long past: a file written again in this second cannot keep it by chance.
            const struct timespec old[2] = {{1000000000, 0}, {1000000000, 0}};
            // The first entry sets the access time and the second the modification time. This has
            // to come before the snapshot, so that the snapshot holds the old time.
            ASSERT_EQ(utimensat(AT_FDCWD, files[i].c_str(), old, 0), 0) << files[i];
            before[i] = see(files[i]);
        }
        keys.mWorld.OpenFromMain();
        c.mEdit(keys);
        ASSERT_NO_FATAL_FAILURE(keys.mWorld.Click({u"ACCEPT"}));
        for (int i = 0; i < 2; ++i) {
            const Seen after = see(files[i]);
            const bool sameTime = after.mStat.st_mtim.tv_sec == before[i].mStat.st_mtim.tv_sec &&
                                  after.mStat.st_mtim.tv_nsec == before[i].mStat.st_mtim.tv_nsec;
            EXPECT_EQ(after.mBytes != before[i].mBytes, c.mReplaced[i]) << c.mWhat << ": " << files[i];
            EXPECT_EQ(!sameTime, c.mReplaced[i]) << c.mWhat << ": " << files[i];
            // A changed file has a new inode, so it is expected to be replaced by a new file, not
            // overwritten in place. An unchanged one must keep all three: bytes, time and inode.
            EXPECT_EQ(after.mStat.st_ino != before[i].mStat.st_ino, c.mReplaced[i])
                << c.mWhat << ": " << files[i];
        }
    }
}

// The sensitivity steps by tenths up to 1 and by ones above it, within 0.1 and 10; what is stored
// is half a degree a pixel times what is shown.
TEST(OptionsInputTest, MouseSensitivityStepsByTenthsUpToOneAndByOnesAboveWithinItsScale) {
    struct Case {
        float stored;
        std::vector<const char16_t*> presses;
        const char* shown;
        // The unit depends on the case. With presses it is the shown value, which the check
        // multiplies by kRadiansPerStep; without presses it is the stored radians per pixel
        // themselves.
        float kept;
    };
    // 0.008727 shows as 1.0, so one step down gives 0.9, and 2.0 goes to 1.0 and then 0.9.
    // Unpressed values are only rounded for display: 0.004 / 0.008727 is about 0.46 and shows as
    // 0.5, while 2.7 drops to 2.0. Values beyond the scale show its nearest end, 10.0 or 0.1.
    const Case cases[] = {
        {0.008727f, {u"MOUSE_PREV"}, "0.9", 0.9f},
        {0.0008727f, {u"MOUSE_PREV"}, "0.1", 0.1f},
        {0.008727f * 9.0f, {u"MOUSE_NEXT"}, "10.0", 10.0f},
        {0.08727f, {u"MOUSE_NEXT"}, "10.0", 10.0f},
        {0.008727f * 0.9f, {u"MOUSE_NEXT"}, "1.0", 1.0f},
        {0.008727f * 0.9f, {u"MOUSE_NEXT", u"MOUSE_NEXT"}, "2.0", 2.0f},
        {0.008727f * 2.0f, {u"MOUSE_PREV", u"MOUSE_PREV"}, "0.9", 0.9f},
        {0.004f, {}, "0.5", 0.004f},
        {0.008727f * 2.7f, {}, "2.0", 0.008727f * 2.7f},
        {0.5f, {}, "10.0", 0.5f},
        {-1.0f, {}, "0.1", -1.0f},
    };
    OptKeysWorld keys;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored);
        // Written to the live options before opening, since the screen copies them then. One world
        // serves all the cases because CANCEL closes the screen at the end of each.
        keys.mWorld.Live().mMouseRadiansPerPixel = c.stored;
        keys.mWorld.OpenFromMain();
        for (const char16_t* press : c.presses) {
            ASSERT_NO_FATAL_FAILURE(keys.mWorld.Click({u"INPUT", press}));
        }
        EXPECT_EQ(keys.mWorld.Text({u"INPUT", u"MOUSE_TEXT"}), c.shown);
        // Merely opening the page must not alter the option, even one out of range: -1.0 shows as
        // 0.1 and stays -1.0. Only a press stores the shown value, so 0.9 becomes 0.9 times
        // kRadiansPerStep.
        const float expected = c.presses.empty() ? c.kept : c.kept * UIOptionsInput::kRadiansPerStep;
        EXPECT_FLOAT_EQ(keys.mWorld.mScreen->GetEditOptions()->mMouseRadiansPerPixel, expected);
        ASSERT_NO_FATAL_FAILURE(keys.mWorld.Click({u"CANCEL"}));
        EXPECT_FLOAT_EQ(keys.mWorld.Live().mMouseRadiansPerPixel, c.stored) << "CANCEL keeps the option";
    }
    // The reversed look flips with its toggle.
    keys.mWorld.OpenFromMain();
    EXPECT_FALSE(keys.mWorld.On({u"INPUT", u"MOUSE_LOOK"}));
    ASSERT_NO_FATAL_FAILURE(keys.mWorld.Click({u"INPUT", u"MOUSE_LOOK"}));
    EXPECT_TRUE(keys.mWorld.On({u"INPUT", u"MOUSE_LOOK"}));
    ASSERT_NO_FATAL_FAILURE(keys.mWorld.Click({u"ACCEPT"}));
    EXPECT_EQ(keys.mWorld.Live().mMouseLookReverseY, 1);
}

// With no row listed there is nothing to give a key: MAP_KEY opens no dialog and catches nothing.
TEST(OptionsInputTest, MapKeyWithNoRowListedDoesNothing) {
    OptKeysWorld keys;
    // The only binding belongs to the action without a text, so the mapping is not empty but the
    // list is.
    keys.SetMapping({{kScreenshot, kKeyF4, -1}});
    keys.mWorld.OpenFromMain();
    EXPECT_TRUE(keys.Rows().empty());
    // Drops what the input manager noted up to here, so that any note found later comes from
    // MAP_KEY.
    keys.mWorld.mInput.mNotes.clear();
    ASSERT_NO_FATAL_FAILURE(keys.mWorld.Click({u"INPUT", u"MAP_KEY"}));
    EXPECT_EQ(keys.mWorld.OpenNames(), Texts{"OPTIONS"});
    EXPECT_TRUE(keys.mWorld.mInput.mNotes.empty());
}

// The dialog's title names the action and its keys; Escape is never caught, nor the left button
// on CANCEL, which closes it instead; any other key or button closes it with that key.
TEST(OptionsInputTest, TheCaptureDialogTakesTheFirstKeyButEscapeOrAClickOnCancel) {
    struct Case {
        const char* what;
        std::vector<Binding> mapping;
        // Null leaves the title unchecked. An empty string is checked, and is what an action
        // without keys is expected to show.
        const char* title;
        bool overCancel;
        std::vector<int32_t> keys;
        // A real left click on CANCEL reaches the dialog twice, as a captured button and as a
        // click on the control. The case sends both: the first must be ignored and the second
        // closes the dialog.
        bool clickCancel;
        bool stillOpen;
        const char* row;
    };
    const Case cases[] = {
        {"one key, quoted",
         {{kForward, kKeyW, -1}},
         "Key for Forward: \"W\"",
         false,
         {kKeyS},
         false,
         false,
         "Forward,W,S"},
        {"two keys, quoted, a comma between",
         {{kForward, kKeyW, kKeyUp}},
         "Key for Forward: \"W\",\"Up\"",
         false,
         {kKeyS},
         false,
         false,
         "Forward,Up,S"},
        {"no key yet", {{kForward, -1, -1}}, "", false, {kKeyS}, false, false, "Forward,S"},
        {"Escape waits for another key",
         {{kForward, kKeyW, -1}},
         nullptr,
         false,
         {kKeyEscape},
         false,
         true,
         "Forward,W"},
        {"the left button on CANCEL cancels",
         {{kForward, kKeyW, -1}},
         nullptr,
         true,
         {kMouse1},
         true,
         false,
         "Forward,W"},
        {"the left button elsewhere is caught",
         {{kForward, kKeyW, -1}},
         nullptr,
         false,
         {kMouse1},
         false,
         false,
         "Forward,W,Mouse 1"},
        {"the right button on CANCEL is caught",
         {{kForward, kKeyW, -1}},
         nullptr,
         true,
         {kMouse2},
         false,
         false,
         "Forward,W,Mouse 2"},
        {"only the first key counts",
         {{kForward, kKeyW, -1}},
         nullptr,
         false,
         {kKeyS, kKeyUp},
         false,
         false,
         "Forward,W,S"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        OptKeysWorld keys;
        keys.SetMapping(c.mapping);
        keys.mWorld.OpenFromMain();
        keys.mWorld.mInput.mNotes.clear();
        ASSERT_NO_FATAL_FAILURE(keys.mWorld.Click({u"INPUT", u"MAP_KEY"}));
        EXPECT_EQ(keys.mWorld.mInput.mNotes, Texts{"capture on"});
        if (c.title) {
            EXPECT_EQ(keys.Text({u"DIALOG_KEYMAP", u"TITLE"}), c.title);
        }
        // Puts the pointer on the title first, so that in the cases away from CANCEL it is known
        // to be elsewhere.
        ASSERT_NO_FATAL_FAILURE(keys.Hover({u"DIALOG_KEYMAP", u"TITLE"}));
        if (c.overCancel) {
            ASSERT_NO_FATAL_FAILURE(keys.Hover({u"DIALOG_KEYMAP", u"CANCEL"}));
            EXPECT_TRUE(keys.KeyDialog().IsCancelHovered());
        }
        // In the last case the second key arrives when the dialog has already closed on the first,
        // and it must not reach the row.
        for (const int32_t key : c.keys) {
            keys.Press(key);
        }
        if (c.clickCancel) {
            ASSERT_NO_FATAL_FAILURE(keys.Click({u"DIALOG_KEYMAP", u"CANCEL"}));
        }
        EXPECT_EQ(keys.mWorld.OpenNames(),
                  c.stillOpen ? (Texts{"OPTIONS", "DIALOG_KEYMAP"}) : Texts{"OPTIONS"});
        // "capture off" is expected only once the dialog is gone. After Escape it is still open,
        // so "capture on" stands alone.
        EXPECT_EQ(keys.mWorld.mInput.mNotes,
                  c.stillOpen ? Texts{"capture on"} : (Texts{"capture on", "capture off"}))
            << "the capture ends with the dialog";
        EXPECT_EQ(keys.Rows().at(0), c.row);
    }
}

// The screen that opened the dialog hears the key once, when the dialog has already gone.
class OptKeysOpener final : public KvContainer {
public:
    void ProcessMessage(KvGameMessage* message) override {
        if (message && message->GetId() == kMsgID_KeyCaptured) {
            // The probe is a direct child of the root, so its parent also holds the dialog. A
            // closed dialog stays in the tree without the visible state, which tells the two
            // moments apart.
            const KvComponent* dialog = GetParent()->FindChild(u"DIALOG_KEYMAP");
            mHeard.push_back(dialog->HasState(kVisible) ? "while up" : "after it closed");
        }
    }
    // One entry for each caught key heard, so the length gives the number of deliveries and the
    // text their moment.
    Texts mHeard;
};

// Opens the capture dialog straight from a probe in place of the options screen. The probe records
// when the key reaches it, and a second key after closing must neither be delivered nor replace
// the one kept.
TEST(OptionsInputTest, TheOpenerHearsTheCaughtKeyOnceAfterTheDialogClosed) {
    OptKeysWorld keys;
    auto opener = std::make_unique<OptKeysOpener>();
    opener->SetName(KvWString("PROBE"));
    // Taken before the move, because the root owns the probe from then on. The pointer stays good
    // as long as the root keeps its child.
    OptKeysOpener* probe = opener.get();
    keys.mWorld.mRoot.AddChild(std::move(opener));
    KvGameMessage* open = KvGameMessage::Create(kMsgID_OpenScreen);
    // The opener's name goes first and the screen to open second. The first must match the name
    // given to the probe, or the key would not be reported to it.
    open->AddParam(KvUIStr::CreateWith(KvWString("PROBE")));
    open->AddParam(KvUIStr::CreateWith(KvWString("DIALOG_KEYMAP")));
    open->AddBool(true);
    keys.mWorld.mMessages.Post(open, 0);
    open->RemoveRef();
    ASSERT_EQ(keys.mWorld.OpenNames(), Texts{"DIALOG_KEYMAP"});
    keys.Press(kKeyS);
    keys.Press(kKeyUp);
    EXPECT_EQ(probe->mHeard, Texts{"after it closed"});
    EXPECT_EQ(keys.KeyDialog().GetCapturedKey(), kKeyS) << "without the options the key is only kept";
}

// The key files of the folder, one row each by its name in capitals; LOAD takes the file of the
// selected row, however far the list is scrolled, as the current keys and the options' key file.
TEST(OptionsKeyFilesTest, LoadListsTheKeyFilesAndLoadsTheOneOnTheSelectedRow) {
    OptKeysWorld keys;
    const char* const letters[] = {"A", "B", "C", "D", "E", "F", "G"};
    for (const char* letter : letters) {
        // The file is named in lower case and its key in upper case, so a.keys binds forward to A.
        // The key found after loading then tells which file was read.
        std::string name(1, static_cast<char>(letter[0] - 'A' + 'a'));
        keys.WriteKeyFile(name + ".keys", OptKeysFile("forward", letter));
    }
    keys.WriteKeyFile("notes.txt", "not a key file");
    // A folder with the right extension and the text file above must both stay out of the list.
    std::filesystem::create_directories(keys.KeyFile("folder.keys"));
    keys.SetMapping({{kForward, kKeyW, -1}});
    keys.mWorld.OpenFromMain();
    ASSERT_NO_FATAL_FAILURE(keys.mWorld.Click({u"INPUT", u"LOAD_KEYS"}));
    ASSERT_EQ(keys.mWorld.OpenNames(), (Texts{"OPTIONS", "LOAD_KEYS"}));
    EXPECT_EQ(keys.FileRows(u"LOAD_KEYS"), (Texts{"A", "B", "C", "D", "E", "F", "G"}));
    EXPECT_EQ(keys.Selected(u"LOAD_KEYS"), "a.keys") << "the first row is selected";
    EXPECT_EQ(keys.Text({u"LOAD_KEYS", u"BOX", u"SAVE_LIST", u"SAVE0"}), "A");
    // Each press moves the selection down one row, from A at index 0 to G at index 6. The list has
    // then scrolled so that its top slot shows index 2.
    keys.Scroll(u"LOAD_KEYS", 6);
    EXPECT_EQ(keys.Text({u"LOAD_KEYS", u"BOX", u"SAVE_LIST", u"SAVE0"}), "C") << "scrolled by two";
    // Slot 2 in a list scrolled by two is index 2 + 2 = 4, the file E. Taking the slot for the
    // index would load C.
    ASSERT_NO_FATAL_FAILURE(keys.Click({u"LOAD_KEYS", u"BOX", u"SAVE_LIST", u"SAVE2"}));
    EXPECT_EQ(keys.Selected(u"LOAD_KEYS"), "e.keys");
    ASSERT_NO_FATAL_FAILURE(keys.Click({u"LOAD_KEYS", u"LOAD"}));
    EXPECT_EQ(keys.mWorld.OpenNames(), Texts{"OPTIONS"});
    // Loading replaces the live mapping at once, before ACCEPT, and the earlier binding to W is
    // gone, not merged.
    EXPECT_EQ(keys.MappingBindings(),
              (std::vector<Binding>{{kForward, keys.Mapping().FindKey(KvString("E")), -1}}));
    EXPECT_EQ(keys.Rows(), Texts{"Forward,E"});
    EXPECT_EQ(keys.EditKeyFileName(), "e.keys");
    ASSERT_NO_FATAL_FAILURE(keys.mWorld.Click({u"ACCEPT"}));
    // The name of the key file reaches the live options only with ACCEPT; until then it was
    // checked in the working copy.
    EXPECT_STREQ(keys.mWorld.Live().mDefaultKeyMappingFilename.Chars(), "e.keys");
    EXPECT_NE(OptKeysRead(keys.KeyFile("e.keys")).find("<bind action = \"forward\" key1 = \"E\""),
              std::string::npos)
        << "ACCEPT saves the keys into the file loaded";
}

// DELETE asks first; YES takes the file off the disk and the list, and the first file left is
// selected. An empty folder leaves nothing to load or delete.
TEST(OptionsKeyFilesTest, DeleteAsksThenRemovesTheFileAndAnEmptyFolderDisablesLoadAndDelete) {
    OptKeysWorld keys;
    keys.WriteKeyFile("pilot.keys", OptKeysFile("forward", "P"));
    keys.WriteKeyFile("raid.keys", OptKeysFile("forward", "R"));
    keys.mWorld.OpenFromMain();
    ASSERT_NO_FATAL_FAILURE(keys.mWorld.Click({u"INPUT", u"LOAD_KEYS"}));
    EXPECT_EQ(keys.FileRows(u"LOAD_KEYS"), (Texts{"PILOT", "RAID"}));
    EXPECT_TRUE(keys.Enabled({u"LOAD_KEYS", u"LOAD"}));
    EXPECT_TRUE(keys.Enabled({u"LOAD_KEYS", u"DELETE"}));
    ASSERT_NO_FATAL_FAILURE(keys.Click({u"LOAD_KEYS", u"DELETE"}));
    ASSERT_EQ(keys.mWorld.OpenNames(), (Texts{"OPTIONS", "LOAD_KEYS", "DIALOG_YESNO"}));
    EXPECT_EQ(keys.Text({u"DIALOG_YESNO", u"TEXT2"}), "Delete the key file PILOT?");
    ASSERT_NO_FATAL_FAILURE(keys.Click({u"DIALOG_YESNO", u"NO"}));
    EXPECT_EQ(keys.FolderFiles(), (Texts{"pilot.keys", "raid.keys"})) << "NO deletes nothing";
    // Asked again after NO, which shows that refusing leaves the dialog open and the same file
    // selected.
    ASSERT_NO_FATAL_FAILURE(keys.Click({u"LOAD_KEYS", u"DELETE"}));
    ASSERT_NO_FATAL_FAILURE(keys.Click({u"DIALOG_YESNO", u"YES"}));
    EXPECT_EQ(keys.FolderFiles(), Texts{"raid.keys"});
    EXPECT_EQ(keys.FileRows(u"LOAD_KEYS"), Texts{"RAID"});
    EXPECT_EQ(keys.Selected(u"LOAD_KEYS"), "raid.keys");
    ASSERT_NO_FATAL_FAILURE(keys.Click({u"LOAD_KEYS", u"DELETE"}));
    ASSERT_NO_FATAL_FAILURE(keys.Click({u"DIALOG_YESNO", u"YES"}));
    EXPECT_TRUE(keys.FolderFiles().empty());
    EXPECT_TRUE(keys.FileRows(u"LOAD_KEYS").empty());
    EXPECT_FALSE(keys.Enabled({u"LOAD_KEYS", u"LOAD"}));
    EXPECT_FALSE(keys.Enabled({u"LOAD_KEYS", u"DELETE"}));
    // Cleared so that a note from the input manager after this point would mean the disabled LOAD
    // had acted.
    keys.mWorld.mInput.mNotes.clear();
    ASSERT_NO_FATAL_FAILURE(keys.Click({u"LOAD_KEYS", u"LOAD"}));
    EXPECT_TRUE(keys.mWorld.mInput.mNotes.empty()) << "nothing to load";
    ASSERT_NO_FATAL_FAILURE(keys.Click({u"LOAD_KEYS", u"CANCEL"}));
    EXPECT_EQ(keys.mWorld.OpenNames(), Texts{"OPTIONS"});
}

// A name typed for the keys: asked about when a listed file has it (in any letter case), saved
// in lower case with the extension ".keys" in place of any other; one typed with ".keys" is not a
// listed name and replaces its file unasked.
TEST(OptionsKeyFilesTest, SavingUnderATypedNameAsksOnlyWhenAListedFileHasIt) {
    struct Case {
        const char* what;
        const char* typed;
        // The buttons to press in the question, in order. An empty list means that no question may
        // come up before the file is saved.
        std::vector<const char16_t*> answers;
        Texts files;
        const char* written;
    };
    // The listed names carry no extension. "Raid" matches the row RAID and is asked about, while
    // "raid.keys" matches no row and is written directly. "drill.txt" loses its extension and
    // becomes drill.keys.
    const Case cases[] = {
        {"a listed name in other letters, YES", "Raid", {u"YES"}, {"raid.keys"}, "raid.keys"},
        {"a listed name, NO", "RAID", {u"NO"}, {"raid.keys"}, nullptr},
        {"a new name, lower case", "NightOps", {}, {"nightops.keys", "raid.keys"}, "nightops.keys"},
        {"another extension", "drill.txt", {}, {"drill.keys", "raid.keys"}, "drill.keys"},
        {"the listed file typed whole", "raid.keys", {}, {"raid.keys"}, "raid.keys"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        OptKeysWorld keys;
        // The old file binds a different action and key, so its bytes cannot be mistaken for the
        // newly saved ones.
        const std::string old = OptKeysFile("run", "Q");
        keys.WriteKeyFile("raid.keys", old);
        keys.SetMapping({{kForward, kKeyUp, -1}});
        keys.mWorld.OpenFromMain();
        ASSERT_NO_FATAL_FAILURE(keys.mWorld.Click({u"INPUT", u"SAVE_KEYS"}));
        ASSERT_NO_FATAL_FAILURE(keys.Click({u"SAVE_KEYS", u"NEW_SAVE"}));
        ASSERT_EQ(keys.mWorld.OpenNames(), (Texts{"OPTIONS", "SAVE_KEYS", "DIALOG_EDIT"}));
        EXPECT_EQ(keys.Text({u"DIALOG_EDIT", u"TEXT1"}), "Name the key file:");
        keys.TypeName(c.typed);
        if (!c.answers.empty()) {
            ASSERT_EQ(keys.mWorld.OpenNames(), (Texts{"OPTIONS", "SAVE_KEYS", "DIALOG_YESNO"}));
            EXPECT_EQ(keys.Text({u"DIALOG_YESNO", u"TEXT2"}), "Replace the key file raid?")
                << "named as it will be saved";
        }
        for (const char16_t* answer : c.answers) {
            ASSERT_NO_FATAL_FAILURE(keys.Click({u"DIALOG_YESNO", answer}));
        }
        EXPECT_EQ(keys.FolderFiles(), c.files);
        if (c.written) {
            EXPECT_EQ(keys.mWorld.OpenNames(), Texts{"OPTIONS"}) << "saved, the dialog closes";
            EXPECT_NE(OptKeysRead(keys.KeyFile(c.written)).find("<bind action = \"forward\" key1 = \"Up\""),
                      std::string::npos);
            // Saving under a typed name sets the key file in the live options at once, without
            // ACCEPT, and in the working copy as well.
            EXPECT_STREQ(keys.mWorld.Live().mDefaultKeyMappingFilename.Chars(), c.written);
            EXPECT_EQ(keys.EditKeyFileName(), c.written);
        } else {
            EXPECT_EQ(keys.mWorld.OpenNames(), (Texts{"OPTIONS", "SAVE_KEYS"}));
            EXPECT_EQ(OptKeysRead(keys.KeyFile("raid.keys")), old);
            EXPECT_STREQ(keys.mWorld.Live().mDefaultKeyMappingFilename.Chars(), "defplayr.keys");
        }
    }
}

// SAVE and DELETE act on the file the selected row shows, however far the list is scrolled; SAVE
// makes that file the options' key file.
TEST(OptionsKeyFilesTest, SaveAndDeleteTakeTheFileOfTheSelectedRowOfAScrolledList) {
    OptKeysWorld keys;
    for (const char* name : {"a", "b", "c", "d", "e", "f", "g"}) {
        keys.WriteKeyFile(std::string(name) + ".keys", OptKeysFile("run", "Q"));
    }
    keys.SetMapping({{kForward, kKeyUp, -1}});
    keys.mWorld.OpenFromMain();
    ASSERT_NO_FATAL_FAILURE(keys.mWorld.Click({u"INPUT", u"SAVE_KEYS"}));
    keys.Scroll(u"SAVE_KEYS", 6);
    // With the list scrolled by two, slot 1 is index 1 + 2 = 3, the file D.
    ASSERT_NO_FATAL_FAILURE(keys.Click({u"SAVE_KEYS", u"BOX", u"SAVE_LIST", u"SAVE1"}));
    EXPECT_EQ(keys.Selected(u"SAVE_KEYS"), "d.keys");
    ASSERT_NO_FATAL_FAILURE(keys.Click({u"SAVE_KEYS", u"SAVE"}));
    EXPECT_EQ(keys.Text({u"DIALOG_YESNO", u"TEXT2"}), "Replace the key file D?");
    ASSERT_NO_FATAL_FAILURE(keys.Click({u"DIALOG_YESNO", u"YES"}));
    EXPECT_EQ(keys.mWorld.OpenNames(), Texts{"OPTIONS"});
    EXPECT_NE(OptKeysRead(keys.KeyFile("d.keys")).find("key1 = \"Up\""), std::string::npos);
    // C is the row next to the one saved, and the file an index off by one would have hit.
    EXPECT_EQ(OptKeysRead(keys.KeyFile("c.keys")), OptKeysFile("run", "Q"));
    EXPECT_EQ(keys.EditKeyFileName(), "d.keys") << "the working copy's, kept or dropped with it";

    ASSERT_NO_FATAL_FAILURE(keys.mWorld.Click({u"INPUT", u"SAVE_KEYS"}));
    // The reopened dialog starts again from the first row, so five presses reach index 5, the file
    // F.
    keys.Scroll(u"SAVE_KEYS", 5);
    EXPECT_EQ(keys.Selected(u"SAVE_KEYS"), "f.keys");
    ASSERT_NO_FATAL_FAILURE(keys.Click({u"SAVE_KEYS", u"DELETE"}));
    ASSERT_NO_FATAL_FAILURE(keys.Click({u"DIALOG_YESNO", u"YES"}));
    EXPECT_EQ(keys.FolderFiles(), (Texts{"a.keys", "b.keys", "c.keys", "d.keys", "e.keys", "g.keys"}));
    // After a deletion the selection goes back to the first file, not to the neighbour of the
    // deleted one.
    EXPECT_EQ(keys.Selected(u"SAVE_KEYS"), "a.keys");
    EXPECT_EQ(keys.mWorld.OpenNames(), (Texts{"OPTIONS", "SAVE_KEYS"}));
}

// A typed name is one file of the key folder: a path or a parent is refused, with a line, before
// any file is touched.
TEST(OptionsKeyFilesTest, ATypedNameWithAFolderInItIsRefusedBeforeAnyFileIsTouched) {
    OptKeysWorld keys;
    keys.mWorld.OpenFromMain();
    // Lists each path below the test's folder, sorted because the iteration order is undefined.
    // The key folder lies two levels down, so a file written to its parent by "../escape" would
    // show up here.
    const auto before = [&] {
        Texts all;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(keys.mWorld.mFolder.Path())) {
            all.push_back(entry.path().string());
        }
        std::sort(all.begin(), all.end());
        return all;
    };
    const Texts start = before();
    // Covers both kinds of slash, a step to the parent, a subfolder, a drive prefix and the bare
    // parent name.
    for (const char* typed : {"..\\escape", "../escape", "sub\\keys", "c:keys", ".."}) {
        SCOPED_TRACE(typed);
        keys.mWorld.mLog.Clear();
        ASSERT_NO_FATAL_FAILURE(keys.mWorld.Click({u"INPUT", u"SAVE_KEYS"}));
        ASSERT_NO_FATAL_FAILURE(keys.Click({u"SAVE_KEYS", u"NEW_SAVE"}));
        keys.TypeName(typed);
        EXPECT_EQ(before(), start);
        EXPECT_EQ(keys.mWorld.mLog.Messages().size(), 1u) << keys.mWorld.mLog.Text();
        EXPECT_TRUE(keys.mWorld.mLog.Contains("UISaveKeysDialog::SaveTyped: refused the name "))
            << keys.mWorld.mLog.Text();
        // A refused name leaves the save dialog open. It is closed here so that the next name
        // starts from the options screen.
        ASSERT_NO_FATAL_FAILURE(keys.Click({u"SAVE_KEYS", u"CANCEL"}));
    }
}

// A key file that cannot be written is one line, the old file stays, and the dialog says so and
// stays open.
TEST(OptionsKeyFilesTest, AFailedWriteIsOneLineKeepsTheOldFileAndSaysSo) {
    OptKeysWorld keys;
    TsFullDisk disk;
    // Moves the player's folder to the small disk before the screen opens, so that the dialog
    // lists and writes its files there.
    keys.mWorld.mState.mDirectories.mPlayerFiles = KvString(PlatGamePath(disk.Path()).c_str());
    const std::string old = OptKeysFile("run", "Q");
    disk.Write("raid.keys", old);
    keys.SetMapping({{kForward, kKeyUp, -1}});
    keys.mWorld.OpenFromMain();
    ASSERT_NO_FATAL_FAILURE(keys.mWorld.Click({u"INPUT", u"SAVE_KEYS"}));
    ASSERT_NO_FATAL_FAILURE(keys.Click({u"SAVE_KEYS", u"NEW_SAVE"}));
    // Filled only now, when the old file is written and the dialogs are open, so that the save is
    // the step that runs out of space.
    disk.Fill();
    keys.mWorld.mLog.Clear();
    // Typed with its extension, the name matches no listed row, so the write is tried without a
    // question first.
    keys.TypeName("raid.keys");
    EXPECT_EQ(keys.mWorld.mLog.Messages().size(), 1u) << keys.mWorld.mLog.Text();
    EXPECT_TRUE(keys.mWorld.mLog.Contains("KeyMapping: ")) << keys.mWorld.mLog.Text();
    EXPECT_EQ(disk.Read("raid.keys"), old);
    EXPECT_EQ(keys.mWorld.OpenNames(), (Texts{"OPTIONS", "SAVE_KEYS", "DIALOG_INFO"}));
    EXPECT_EQ(keys.Text({u"DIALOG_INFO", u"TEXT1"}), "The key file could not be saved.");
    // The options take the new name only when the save succeeds, so after the failure they still
    // name the previous key file.
    EXPECT_STREQ(keys.mWorld.Live().mDefaultKeyMappingFilename.Chars(), "defplayr.keys");
}

} // namespace
