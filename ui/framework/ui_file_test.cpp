/*
 * Checks the reading and writing of UI files against each other and against byte layouts put
 * together by hand. BaseBytes, ContainerHead, NoPaletteHead and TextBytes lay records out field by
 * field without the writer, so a mistake that reader and writer share still shows up as a byte
 * difference. The tests build a tree or such bytes, pass them through KvUIFileBytes and
 * TsReadUIFile, and compare bytes, fields and captured log lines. The damage tests cut or patch
 * good bytes at offsets counted from the layout, so a change to a record's fields has to be
 * followed both in the builders and in those offsets.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "foundation/streams/binary_reader.h"
#include "testsupport/foundation/byte_builder.h"
#include "testsupport/foundation/log_capture.h"
#include "testsupport/foundation/text.h"
#include "testsupport/ui/ui_builder.h"
#include "ui/framework/color_palette.h"
#include "ui/framework/component_factory.h"
#include "ui/framework/focus_tracker.h"
#include "ui/framework/root_container.h"
#include "ui/framework/text_component.h"
#include "ui/framework/ui_file_writer.h"
#include "ui/screens/ui_screen.h"

namespace {

// The fields of a base component record, defaults as a freshly built component writes them.
struct BaseFields {
    // The state word of a component fresh from TsUIComponent. A fresh root writes 0x92 instead, so
    // tests that leave the root's state alone set that in its fields.
    uint32_t state = 0x13;
    uint32_t variant = 0;
    uint32_t alignment = 0;
    std::vector<uint8_t> name; // the name's bytes; the count is their number
    uint32_t style = 0;
    int32_t x = 0, y = 0, width = 0, height = 0;
    // The same value as kUINoColor: no colour is named.
    uint32_t color = 0xFFFFFFFFu;
    // 255 is kUINoNeighbour, so by default none of the four sides leads anywhere.
    uint8_t neighbours[4] = {255, 255, 255, 255};
    float textureWidth = 0.0f, textureHeight = 0.0f;
    // 0xFFFF is kUIInlineName: the texture name follows in the record, here as a count of 0. With
    // another id BaseBytes leaves textureName out altogether.
    uint16_t textureId = 0xFFFF;
    std::vector<uint8_t> textureName;
    // One inner vector for each frame, to be filled with four floats in the order left, top,
    // right, bottom. BaseBytes writes what it is given and does not check the length.
    std::vector<std::vector<float>> frames;
    std::vector<uint32_t> colors;
    // BaseBytes writes this flag alone and no mesh data after it.
    uint8_t hasMesh = 0;
    uint8_t renderMode = 1;
};

// The record, field by field as the file layout gives it.
TsBytes BaseBytes(const BaseFields& f) {
    // With an empty name and the defaults above the record is 68 bytes, and each byte of the name
    // adds one. The offsets in the damage tests rest on this order of fields.
    TsBytes b;
    // The count is that of the name's bytes, with no terminator, as KvWriteUIWString writes it.
    b.U32(f.state).U32(f.variant).U32(f.alignment).I32(static_cast<int32_t>(f.name.size()));
    for (uint8_t c : f.name) {
        b.U8(c);
    }
    b.U32(f.style).I32(f.x).I32(f.y).I32(f.width).I32(f.height).U32(f.color);
    for (uint8_t n : f.neighbours) {
        b.U8(n);
    }
    b.F32(f.textureWidth).F32(f.textureHeight).U16(f.textureId);
    // The string is there only for the inline id. Writing an empty count for another id would
    // shift the frame count by four bytes.
    if (f.textureId == 0xFFFF) {
        b.I32(static_cast<int32_t>(f.textureName.size()));
        for (uint8_t c : f.textureName) {
            b.U8(c);
        }
    }
    // The count is of frames, not floats: one frame is a count of 1 and then 16 bytes.
    b.U32(static_cast<uint32_t>(f.frames.size()));
    for (const std::vector<float>& frame : f.frames) {
        for (float v : frame) {
            b.F32(v);
        }
    }
    b.U32(static_cast<uint32_t>(f.colors.size()));
    for (uint32_t c : f.colors) {
        b.U32(c);
    }
    return b.U8(f.hasMesh).U8(f.renderMode);
}

// A container's five fields, its child count and, after the children, its draw-order byte.
TsBytes ContainerHead(uint32_t children) {
    // The draw-order byte is not part of this: callers append it once the children's records are
    // written, so nested containers close innermost first. The head itself is 4 + 4 + 4 = 12
    // bytes, which is the 12 added in the expected offsets further down.
    return TsBytes().U8(0).U8(0).U8(0).U8(0).U32(0xFFFFFFFFu).U32(children);
}

// The file head: a palette block without tables, no trackers, root byte 0.
TsBytes NoPaletteHead() {
    // Nine bytes: the table count, the focus tracker count at offset 4, and the root byte. The
    // root's record follows with no type byte before it.
    return TsBytes().U32(0).U32(0).U8(0);
}

// The fixture of the tests here. The framework makes a new one for each test, so captured log
// lines do not pass from one test to the next, but they do pass from one case to the next within a
// loop.
class UIFileTest : public ::testing::Test {
protected:
    // Runs even when an ASSERT has ended the test early, so palette state held by the class does
    // not reach the next test.
    void TearDown() override { UIColorPalette::Destroy(); }

    // Tests that count messages case by case must clear this themselves at the start of each case.
    TsLogCapture mLog;
};

// The layout's edge cases, each a file the writer makes from a tree and a palette built here:
// its bytes are the layout's, it reads back into the same tree (into a palette that holds the
// tables of files read before it), and writing what was read gives the same bytes.
TEST_F(UIFileTest, WriterBuiltFilesHaveTheLayoutsBytesAndReadBackToTheSameTree) {
    struct Case {
        const char* what;
        uint32_t earlierTables; // tables that files read before this one left in the palette
        // Fills a new root and its own palette. A colour reference set here must already count the
        // earlier tables, since it is written as it stands.
        std::function<void(KvRootContainer&, UIColorPalette&)> build;
        TsBytes expected;
        // An ASSERT in here returns from the lambda alone, so the comparison of the rewritten
        // bytes in the loop still runs after it fails.
        std::function<void(const KvRootContainer&, const UIColorPalette&)> check;
    };
    BaseFields root;
    // The root is never given a state in these cases, so its record carries the word a new
    // KvRootContainer starts with.
    root.state = 0x92;
    BaseFields child;
    BaseFields byId = child;
    byId.textureId = 7;
    byId.frames = {{1.0f, 2.0f, 3.0f, 4.0f}};
    BaseFields packed = child;
    // 0x81 is above 128 and takes 0x41 with it, giving the unit 0x8141. 0x80 is exactly 128, so it
    // stands alone and the 0x41 after it stays a unit of its own.
    packed.name = {0x81, 0x41, 0x80, 0x41};
    BaseFields tinted = child;
    // The table index sits above bit 20 and the entry index below it: table 2, entry 1, which is
    // 0x00200001.
    tinted.color = 2u << 20 | 1;
    // One 255th as a float. The expected channels are compared as bytes, so the products must
    // match the writer's to the last bit, not just nearly.
    constexpr float kByte = 0.003921569f;

    const Case cases[] = {
        {"a container of no children: its fields, the count and the draw-order byte, nothing else; a "
         "palette block of no tables adds none",
         1,
         [](KvRootContainer& r, UIColorPalette&) {
             r.AddChild(TsUIComponent(kUIType_Container, "", KvComponent::kDefaultState));
         },
         NoPaletteHead()
             .Append(BaseBytes(root))
             .Append(ContainerHead(1))
             .U8(1)
             .Append(BaseBytes(child))
             .Append(ContainerHead(0))
             .U8(0)
             .U8(0),
         [](const KvRootContainer& r, const UIColorPalette& p) {
             ASSERT_EQ(r.GetChildCount(), 1);
             ASSERT_TRUE(r.GetChild(0)->IsContainer());
             EXPECT_EQ(r.GetChild(0)->AsContainer()->GetChildCount(), 0);
             EXPECT_EQ(p.GetTableCount(), 1u);
         }},
        {"a texture name id other than 0xFFFF is followed by the frame count, no string", 0,
         [](KvRootContainer& r, UIColorPalette&) {
             auto quad = TsUIComponent(kUIType_Component, "");
             quad->SetTextureName(KvWString(), 7);
             quad->AddFrame({1.0f, 2.0f, 3.0f, 4.0f});
             r.AddChild(std::move(quad));
         },
         NoPaletteHead().Append(BaseBytes(root)).Append(ContainerHead(1)).U8(0).Append(BaseBytes(byId)).U8(0),
         [](const KvRootContainer& r, const UIColorPalette&) {
             ASSERT_EQ(r.GetChildCount(), 1);
             EXPECT_EQ(r.GetChild(0)->GetTextureNameId(), 7);
             ASSERT_EQ(r.GetChild(0)->GetFrames().size(), 1u);
             EXPECT_EQ(r.GetChild(0)->GetFrames()[0], (KvUIRect{1.0f, 2.0f, 3.0f, 4.0f}));
         }},
        {"an empty name is a count of 0 and no bytes", 0,
         [](KvRootContainer& r, UIColorPalette&) { r.AddChild(TsUIComponent(kUIType_Component, "")); },
         NoPaletteHead()
             .Append(BaseBytes(root))
             .Append(ContainerHead(1))
             .U8(0)
             .Append(BaseBytes(child))
             .U8(0),
         [](const KvRootContainer& r, const UIColorPalette&) {
             ASSERT_EQ(r.GetChildCount(), 1);
             EXPECT_EQ(r.GetChild(0)->GetName().Length(), 0);
         }},
        {"bytes above 0x80 take the next byte into one unit; 0x80 and below stand alone", 0,
         [](KvRootContainer& r, UIColorPalette&) {
             auto named = TsUIComponent(kUIType_Component, "");
             named->SetName(KvWString::KvWStringUnits(u"\x8141\x0080\x0041"));
             r.AddChild(std::move(named));
         },
         NoPaletteHead()
             .Append(BaseBytes(root))
             .Append(ContainerHead(1))
             .U8(0)
             .Append(BaseBytes(packed))
             .U8(0),
         [](const KvRootContainer& r, const UIColorPalette&) {
             ASSERT_EQ(r.GetChildCount(), 1);
             EXPECT_EQ(TsUnits(r.GetChild(0)->GetName()), u"\x8141\x0080\x0041");
         }},
        {"tables of several files accumulate: after two earlier tables this file's first is table 2", 2,
         [](KvRootContainer& r, UIColorPalette& p) {
             auto table = std::make_unique<UIColorTable>();
             table->AddColor(0xFF102030u);
             table->AddColor(0xFF405060u);
             p.AddTable(std::move(table));
             auto quad = TsUIComponent(kUIType_Component, "");
             // The built palette holds this table at index 0, yet the reference says 2: it names
             // the place the table takes once the file is read into a palette that already holds
             // two.
             quad->SetColorRef(2u << 20 | 1);
             r.AddChild(std::move(quad));
         },
         TsBytes()
             .U32(1)
             .U32(2)
             .F32(0x10 * kByte)
             .F32(0x20 * kByte)
             .F32(0x30 * kByte)
             .F32(1.0f)
             .F32(0x40 * kByte)
             .F32(0x50 * kByte)
             .F32(0x60 * kByte)
             .F32(1.0f)
             .U32(0)
             .U8(0)
             .Append(BaseBytes(root))
             .Append(ContainerHead(1))
             .U8(0)
             .Append(BaseBytes(tinted))
             .U8(0),
         [](const KvRootContainer& r, const UIColorPalette& p) {
             ASSERT_EQ(r.GetChildCount(), 1);
             // Two tables from before and the one of this file.
             EXPECT_EQ(p.GetTableCount(), 3u);
             KvColor color;
             p.GetColor(color, r.GetChild(0)->GetColorRef());
             // Entry 1 of the table is 0xFF405060, so the red, green and blue bytes are 0x40, 0x50
             // and 0x60. Entry 0 or one of the earlier tables, which are empty, would not give
             // them.
             EXPECT_EQ(UIColorTable::ChannelByte(color.r), 0x40u);
             EXPECT_EQ(UIColorTable::ChannelByte(color.g), 0x50u);
             EXPECT_EQ(UIColorTable::ChannelByte(color.b), 0x60u);
         }},
        {"the root record has no type byte; every record below it has one", 0,
         [](KvRootContainer& r, UIColorPalette&) {
             r.AddChild(TsUIComponent(kUIType_Component, ""));
             r.AddChild(TsUIComponent(kUIType_Container, "", KvComponent::kDefaultState));
             r.SetRootByte(9);
             r.CreateFocusTrackers(3);
         },
         TsBytes()
             .U32(0)
             .U32(3)
             .U8(9)
             .Append(BaseBytes(root))
             .Append(ContainerHead(2))
             .U8(0)
             .Append(BaseBytes(child))
             .U8(1)
             .Append(BaseBytes(child))
             .Append(ContainerHead(0))
             .U8(0)
             .U8(0),
         [](const KvRootContainer& r, const UIColorPalette&) {
             EXPECT_EQ(r.GetRootByte(), 9);
             EXPECT_EQ(r.GetFocusTrackerCount(), 3u);
             ASSERT_EQ(r.GetChildCount(), 2);
             EXPECT_FALSE(r.GetChild(0)->IsContainer());
             EXPECT_TRUE(r.GetChild(1)->IsContainer());
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        {
            KvRootContainer built;
            UIColorPalette own;
            c.build(built, own);
            const std::vector<uint8_t> bytes = KvUIFileBytes(built, own);
            // Not an ASSERT, because the reading below starts from the expected bytes and tells
            // something even when the writer got them wrong.
            EXPECT_EQ(bytes, c.expected.Bytes()) << TsHex(bytes) << "\n" << TsHex(c.expected.Bytes());
        }
        UIColorPalette palette;
        for (uint32_t t = 0; t < c.earlierTables; ++t) {
            // Empty tables are enough: they only take up the indices that earlier files would have
            // used.
            palette.AddTable(std::make_unique<UIColorTable>());
        }
        KvRootContainer read;
        // Reads the bytes laid out by hand, not those just written, so the reader is held to the
        // layout on its own. A failure here ends the test, since the checks after it need the
        // tree.
        ASSERT_TRUE(TsReadUIFile(c.expected.Bytes(), read, palette)) << mLog.Text();
        c.check(read, palette);
        // The last argument leaves out the tables that were in the palette before the read. With
        // two earlier tables and three in all, one is written, as in the file; without it the
        // table count would come out as 3.
        EXPECT_EQ(KvUIFileBytes(read, palette, c.earlierTables), c.expected.Bytes())
            << "what was read writes the same bytes";
        EXPECT_TRUE(mLog.Messages().empty()) << mLog.Text();
    }
}

// A count of 0 or below is the empty string and takes nothing after it; the packing stops at
// the first zero byte, so a counted terminator changes nothing.
TEST_F(UIFileTest, NameCountsBelowOneAndCountedTerminatorsReadAsTheWriterWouldHaveWrittenThem) {
    // In the third case the count of 5 covers MAIN and its terminator. In the last, the count of 4
    // covers A, B, the zero byte and C: the text ends at the zero byte, but all four bytes are
    // taken from the stream.
    const struct {
        TsBytes name;
        std::u16string units;
    } cases[] = {
        {TsBytes().I32(0), u""},
        {TsBytes().I32(-7), u""},
        {TsBytes().I32(5).Str("MAIN").U8(0), u"MAIN"},
        {TsBytes().I32(4).Str("AB").U8(0).U8('C'), u"AB"},
    };
    for (const auto& c : cases) {
        KvBinaryReader in(c.name.Data(), c.name.Size(), "name");
        // Starts with text in it, so the cases with counts of 0 and -7 show that the reader clears
        // the string before it looks at the count.
        KvWString name("old");
        KvReadUIWString(in, name);
        // AtEnd catches a reader that stops at the zero byte and leaves the rest of the counted
        // bytes for the next field.
        EXPECT_TRUE(in.Ok() && in.AtEnd()) << TsHex(c.name.Bytes());
        EXPECT_EQ(TsUnits(name), c.units) << TsHex(c.name.Bytes());
    }
}

// A base record that differs from the defaults only in its name, by which the tests tell which
// records were kept. The terminator is not copied, so the count is the length of the text.
BaseFields Named(const char* name) {
    BaseFields f;
    f.name.assign(name, name + std::char_traits<char>::length(name));
    return f;
}

// The names of the direct children in order, so one comparison checks how many were kept, which
// ones and in what sequence. It does not go down into nested containers.
std::vector<std::string> ChildNames(const KvContainer& container) {
    std::vector<std::string> names;
    for (int32_t i = 0; i < container.GetChildCount(); ++i) {
        names.push_back(TsText(container.GetChild(i)->GetName().ToKvString()));
    }
    return names;
}

// Damage ends the reading where it lies, with one line that names the file and the offset: an
// unknown type abandons the rest of the tree, a record cut short or with a count past the bytes
// left is dropped, and everything read whole before stays.
TEST_F(UIFileTest, DamageEndsTheTreeWithOneLineAndKeepsWhatWasReadWhole) {
    BaseFields root;
    root.state = 0x92;
    // The undamaged sibling most cases put before the damage: a type byte and a 69-byte record, 70
    // bytes in all.
    const TsBytes a = TsBytes().U8(kUIType_Component).Append(BaseBytes(Named("A")));
    // Nine bytes of file head and the root's 68-byte base record, so 77 bytes. Each case adds its
    // own ContainerHead, as the child count differs between them.
    const TsBytes head = NoPaletteHead().Append(BaseBytes(root));
    BaseFields manyFrames = Named("F");
    const TsBytes frames = BaseBytes(manyFrames);
    // The frame count sits after the texture name id's empty string.
    TsBytes hugeFrames;
    {
        std::vector<uint8_t> f = frames.Bytes();
        // Counted from the end: the mesh and render mode bytes, the colour count, then the frame
        // count itself. This holds because the record has no frames and no colours.
        const size_t at = f.size() - 2 - 4 - 4;
        // The low byte comes first, so FF FF FF 7F is 2147483647 frames, the largest count that is
        // still positive as a signed number.
        f[at] = f[at + 1] = f[at + 2] = 0xFF;
        f[at + 3] = 0x7F;
        for (uint8_t byte : f) {
            hugeFrames.U8(byte);
        }
    }
    TsBytes hugeColors;
    {
        std::vector<uint8_t> f = frames.Bytes();
        // The colour count is the last field before the two closing bytes, four bytes further on
        // than the frame count.
        const size_t at = f.size() - 2 - 4;
        f[at] = 0x00;
        f[at + 1] = 0x00;
        f[at + 2] = 0x01;
        f[at + 3] = 0x00; // 65536 colours, past the cap and the bytes
        for (uint8_t byte : f) {
            hugeColors.U8(byte);
        }
    }
    const std::vector<uint8_t> cutB = BaseBytes(Named("B")).Bytes();
    TsBytes halfB;
    // Thirty bytes reach one byte into the width: 12 for state, variant and alignment, 5 for the
    // name, 4 for the style, 8 for x and y, and 1 more. The name is already read by then, so the
    // log line can give it as [B].
    for (size_t i = 0; i < 30; ++i) {
        halfB.U8(cutB[i]);
    }
    BaseFields screen = Named("S");
    // Forty containers named N, each the only child of the one before.
    TsBytes nested40(head);
    // The root's own head, which claims one child: the first N.
    nested40.Append(ContainerHead(1));
    // Each level announces one child except the last, which announces none, so only the depth is
    // wrong with this file and not its counts.
    for (int level = 1; level <= 40; ++level) {
        nested40.U8(kUIType_Container)
            .Append(BaseBytes(Named("N")))
            .Append(ContainerHead(level < 40 ? 1 : 0));
    }
    // Forty-one bytes, one for each of the forty containers and one for the root.
    for (int level = 0; level <= 40; ++level) {
        nested40.U8(0); // the draw-order bytes, innermost first, the root's last
    }
    // Where the line gives an offset after the first child, it is that of the next child's type
    // byte: 77 for the head, 12 for the root's container fields and 70 for A, so 159.
    const struct Case {
        const char* what;
        TsBytes bytes;
        std::vector<std::string> top;    // the root's children after the read
        std::vector<std::string> nested; // the children of the first child, when a container
        std::string line;                // what the one log line says
    } cases[] = {
        {"an unknown type id leaves the rest unread",
         TsBytes(head)
             .Append(ContainerHead(3))
             .Append(a)
             .U8(77)
             .Append(BaseBytes(Named("X")))
             .Append(TsBytes().U8(0).Append(BaseBytes(Named("B")))),
         {"A"},
         {},
         "KvContainer::Read: [test.res] unknown UI type id 77 at offset " +
             std::to_string(head.Size() + 12 + a.Size()) + "; the rest of the tree is left unread"},
        {"an unknown type inside a screen keeps the screen and what it read, not its later siblings",
         TsBytes(head)
             .Append(ContainerHead(2))
             .U8(kUIType_Container)
             .Append(BaseBytes(screen))
             .Append(ContainerHead(2))
             .Append(a)
             .U8(200)
             .Append(TsBytes().U8(0).Append(BaseBytes(Named("T")))),
         {"S"},
         {"A"},
         "unknown UI type id 200"},
        {"a child cut short in its own fields is dropped",
         TsBytes(head).Append(ContainerHead(2)).Append(a).U8(0).Append(halfB),
         {"A"},
         {},
         "KvContainer::Read: [test.res] the record of [B] (UI type 0) at offset " +
             std::to_string(head.Size() + 12 + a.Size()) + " is damaged or cut short; it is dropped"},
        {"a frame count past the bytes left drops the component before anything is sized by it",
         TsBytes(head).Append(ContainerHead(2)).Append(a).U8(0).Append(hugeFrames),
         {"A"},
         {},
         "the record of [F] (UI type 0)"},
        {"a colour-list count past the cap drops the component",
         TsBytes(head).Append(ContainerHead(2)).Append(a).U8(0).Append(hugeColors),
         {"A"},
         {},
         "the record of [F] (UI type 0)"},
        {"a child count past the 256 a container can hold drops the container that gives it",
         TsBytes(head)
             .Append(ContainerHead(2))
             .Append(a)
             .U8(kUIType_Container)
             .Append(BaseBytes(screen))
             .Append(ContainerHead(1000))
             .Append(a),
         {"A"},
         {},
         "the record of [S] (UI type 1)"},
        {"a child count past the bytes left drops the container that gives it",
         TsBytes(head)
             .Append(ContainerHead(2))
             .Append(a)
             .U8(kUIType_Container)
             .Append(BaseBytes(screen))
             .Append(ContainerHead(200))
             .Append(a),
         {"A"},
         {},
         "the record of [S] (UI type 1)"},
        {"the file ending before a child's type byte keeps the children before it",
         TsBytes(head).Append(ContainerHead(2)).Append(a),
         {"A"},
         {},
         "KvContainer::Read: [test.res] ends at offset " + std::to_string(head.Size() + 12 + a.Size()) +
             " before child 1 of []"},
        {"containers nested past 32 below the root keep the 32 and read nothing deeper",
         nested40,
         {"N"},
         {"N"},
         "KvContainer::Read: [test.res] containers nest deeper than 32 at offset"},
        {"a focus tracker count past the cap refuses the file",
         TsBytes()
             .U32(0)
             .U32(0xFFFFFFFFu)
             .U8(0)
             .Append(BaseBytes(root))
             .Append(ContainerHead(1))
             .Append(a)
             .U8(0),
         {},
         {},
         "KvRootContainer::LoadFromFile: [test.res] asks for 4294967295 focus trackers at offset 4, more "
         "than "
         "1024; the file is refused"},
        {"the root's own record cut short keeps the root without children",
         TsBytes().U32(0).U32(0).U8(0).U32(0x92),
         {},
         {},
         "KvRootContainer::LoadFromFile: [test.res] is damaged or cut short at offset 13"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        mLog.Clear();
        UIColorPalette palette;
        KvRootContainer read;
        // Each of these files reports failure, even where part of the tree is kept. The result
        // alone therefore does not say whether anything was read.
        EXPECT_FALSE(TsReadUIFile(c.bytes.Bytes(), read, palette));
        EXPECT_EQ(ChildNames(read), c.top);
        // The nested names are checked only where a case gives some and the first child is a
        // container, as AsContainer is null for a plain component.
        if (!c.nested.empty() && read.GetChildCount() > 0 && read.GetChild(0)->AsContainer()) {
            EXPECT_EQ(ChildNames(*read.GetChild(0)->AsContainer()), c.nested);
        }
        // No file here asks for trackers except the one that asks for too many, and that one must
        // be refused before it creates any.
        EXPECT_EQ(read.GetFocusTrackerCount(), 0u);
        // Exactly one line: the containers around the damage must not each report it again as the
        // reading unwinds.
        ASSERT_EQ(mLog.Messages().size(), 1u) << mLog.Text();
        // Looks for a part of the message, since several cases give only the piece that tells
        // their damage apart.
        EXPECT_NE(mLog.Messages()[0].find(c.line), std::string::npos) << mLog.Text();
        if (c.bytes.Bytes() == nested40.Bytes()) { // and the nesting stops at the cap
            int32_t depth = 0;
            // Goes down by first children and counts the containers. It ends below the deepest
            // one, which has no child left, so forty levels in the file must come out as 32 here.
            for (KvComponent* at = read.GetChild(0); at && at->AsContainer(); ++depth) {
                at = at->AsContainer()->GetChild(0);
            }
            EXPECT_EQ(depth, 32);
        }
    }
}

// A tree of every kind of record with no field at its default reads back field for field, so
// what was read writes the same bytes.
TEST_F(UIFileTest, EveryFieldSurvivesTheRoundTrip) {
    std::unique_ptr<UIColorPalette> palette = TsUIPalette({0xFF00FF00u, 0x80FF0000u});
    KvRootContainer root;
    root.SetName(KvWString("ROOT"));
    root.SetRootByte(3);
    root.CreateFocusTrackers(2);
    std::unique_ptr<KvComponent> screen = TsUIComponent(45, "SCREEN", 10, 20, 300, 200);
    // Only borrowed: the screen still owns the object, and after the move into the root the tree
    // does. The cast holds because the factory makes a UIScreen for type 45, which the
    // dynamic_cast after the read confirms for the tree read back.
    auto* shell = static_cast<UIScreen*>(screen.get());
    shell->SetShellName(KvWString("shell_map"));
    shell->SetTransition(5, KvContainer::kSlideIn);
    shell->SetForwarding(true, true);
    shell->SetContainerWord(0x01020304u);
    shell->SetDrawAfterChildren(true);
    std::unique_ptr<KvComponent> quad = TsUIComponent(kUIType_Component, "QUAD", -5, 7, 64, 32);
    quad->SetStateWord(0x20F);
    quad->SetVariant(3);
    quad->SetAlignment(0x8000 | 0x200 | 12 | 3, true);
    quad->SetStyle(2);
    quad->SetNeighbour(0, 1);
    // 254 is the highest index a neighbour byte can name, since 255 means none. It must not be
    // read back as a negative or missing neighbour.
    quad->SetNeighbour(3, 254);
    TsUIQuad(*quad, "panel.kvb", 128.0f, 1, 0);
    quad->AddFrame({0.5f, 1.5f, 60.0f, 30.25f});
    quad->AddFrame({1.0f, 2.0f, 3.0f, 4.0f});
    quad->AddColorListEntry(0x00100002u);
    // An entry that names no colour still has to be kept in its place in the list.
    quad->AddColorListEntry(kUINoColor);
    shell->AddChild(std::move(quad));
    root.AddChild(std::move(screen));
    const std::vector<uint8_t> bytes = KvUIFileBytes(root, *palette);

    UIColorPalette readPalette;
    KvRootContainer read;
    ASSERT_TRUE(TsReadUIFile(bytes, read, readPalette)) << mLog.Text();
    // Equal bytes alone would not show a field that the writer leaves out both times, so the
    // checks below read some fields directly from the tree.
    EXPECT_EQ(KvUIFileBytes(read, readPalette), bytes);
    const auto* readScreen = dynamic_cast<const UIScreen*>(read.FindChild(u"SCREEN"));
    ASSERT_NE(readScreen, nullptr);
    EXPECT_EQ(readScreen->GetUIType(), 45);
    EXPECT_EQ(TsUnits(readScreen->GetShellName()), u"shell_map");
    const KvComponent* readQuad = readScreen->FindChild(u"QUAD");
    ASSERT_NE(readQuad, nullptr);
    EXPECT_EQ(readQuad->GetNeighbour(3), 254);
    // Side 1 was never set: it is written as 255 and comes back as -1, not as 255.
    EXPECT_EQ(readQuad->GetNeighbour(1), -1);
    EXPECT_EQ(readQuad->GetFrames().size(), 2u);
    EXPECT_EQ(TsUnits(readQuad->GetTextureName()), u"panel.kvb");
    EXPECT_EQ(readPalette.GetTableCount(), 1u);
}

// Positions and sizes past a million pixels are damage: held to 2^20 either way, with one line
// per component, so that the layout's sums stay within range however deep the tree.
TEST_F(UIFileTest, PositionsAndSizesFarPastAnyScreenAreHeldToAMillionPixels) {
    constexpr int32_t kMin = std::numeric_limits<int32_t>::min();
    constexpr int32_t kMax = std::numeric_limits<int32_t>::max();
    // The second case lies exactly on the limit in both directions and must pass unchanged and
    // unlogged. The two after it are one pixel past it, one in x and one in height, and only that
    // field may change.
    const struct {
        int32_t x, y, width, height;
        int32_t heldX, heldY, heldWidth, heldHeight;
        bool logged;
    } cases[] = {
        {kMin, kMax, kMax, kMin, -kUIMaxExtent, kUIMaxExtent, kUIMaxExtent, -kUIMaxExtent, true},
        {kUIMaxExtent, -kUIMaxExtent, 0, 1, kUIMaxExtent, -kUIMaxExtent, 0, 1, false},
        {kUIMaxExtent + 1, 5, 6, 7, kUIMaxExtent, 5, 6, 7, true},
        {1, 2, 3, -kUIMaxExtent - 1, 1, 2, 3, -kUIMaxExtent, true},
    };
    for (const auto& k : cases) {
        mLog.Clear();
        KvRootContainer root;
        auto outer = TsUIComponent(kUIType_Container, "OUTER", k.x, k.y, k.width, k.height);
        // The child gets the same numbers as its parent, so its place on the screen adds up two
        // held positions.
        outer->AddChild(TsUIComponent(kUIType_Component, "INNER", k.x, k.y, k.width, k.height));
        root.AddChild(std::move(outer));
        // The writer puts the numbers down as they are. They are held on reading, so the bytes
        // here still contain the extreme values.
        const std::vector<uint8_t> bytes = KvUIFileBytes(root, UIColorPalette());
        UIColorPalette palette;
        KvRootContainer read;
        // Numbers out of range do not fail the read, unlike a damaged count: the components stay,
        // with the held values.
        ASSERT_TRUE(TsReadUIFile(bytes, read, palette));
        read.UpdateLayout();
        const KvComponent* inner = read.GetChild(0)->AsContainer()->GetChild(0);
        EXPECT_EQ(inner->GetRelativeX(), k.heldX);
        EXPECT_EQ(inner->GetRelativeY(), k.heldY);
        EXPECT_EQ(inner->GetWidth(), k.heldWidth);
        EXPECT_EQ(inner->GetHeight(), k.heldHeight);
        // In the first case that is twice -1048576, or -2097152. Had the lowest int32_t been kept,
        // the sum would have overflowed.
        EXPECT_EQ(inner->GetX(), 2 * k.heldX) << "laid out below its parent without overflow";
        EXPECT_EQ(inner->GetY(), 2 * k.heldY);
        if (k.logged) {
            // The x field follows the name's characters and the style word.
            const std::string name = "INNER";
            // Finds the child's name in the bytes and steps over its five characters and the
            // four-byte style. OUTER does not contain the text, so the first match is the right
            // one.
            const size_t x =
                static_cast<size_t>(std::search(bytes.begin(), bytes.end(), name.begin(), name.end()) -
                                    bytes.begin()) +
                name.size() + 4;
            ASSERT_EQ(mLog.Messages().size(), 2u) << mLog.Text();
            // The parent is read before its child, so the line about INNER is the second of the
            // two.
            EXPECT_EQ(mLog.Messages()[1],
                      "KvComponent::Read: [test.res] [INNER] at offset " + std::to_string(x) +
                          " lies or reaches past 1048576 pixels; its position and size are "
                          "held to that\n");
        } else {
            EXPECT_TRUE(mLog.Messages().empty()) << mLog.Text();
        }
    }
}

} // namespace

namespace {

// A text item's record after its base record, as the layout gives it: font byte and the byte
// after it, the inline text and data text, five state colours, margins, fade mode, tracker index,
// the initially-selected byte and the inline click sound.
TsBytes TextBytes(uint8_t font, const std::string& text, const std::string& data, uint32_t tracker,
                  uint8_t selected, const std::string& sound) {
    // Each text is a word of 0xFFFFFFFF, a byte count and the characters. The five colours and the
    // margins here must stay the same as those TextItem sets, as the two are compared byte for
    // byte.
    TsBytes b;
    b.U8(font).U8(0).U32(0xFFFFFFFFu).I32(static_cast<int32_t>(text.size())).Str(text);
    b.U32(0xFFFFFFFFu).I32(static_cast<int32_t>(data.size())).Str(data);
    b.U32(0).U32(1).U32(2).U32(0xFFFFFFFFu).U32(0x00100003u);
    b.U8(2).U8(3).U8(1).U32(tracker).U8(selected);
    return b.U32(0xFFFFFFFFu).U32(static_cast<uint32_t>(sound.size())).Str(sound);
}

// Makes an item whose record matches TextBytes. The type must be one for which the factory gives a
// UITextComponent or a class derived from it, because the cast below is not checked.
std::unique_ptr<KvComponent> TextItem(uint8_t type, const char* name, const char* text,
                                      UIFocusTracker* tracker) {
    auto component = TsUIComponent(type, name, KvComponent::kDefaultState);
    auto& item = static_cast<UITextComponent&>(*component);
    // Takes all alignment bits away, so that the word is written as 0, as the defaults of
    // BaseFields have it.
    item.SetAlignment(0xFFFFFFFFu, false);
    item.SetText(KvWString(text));
    item.SetDataText(KvWString("map.xml"));
    const uint32_t colors[] = {0, 1, 2, 0xFFFFFFFFu, 0x00100003u};
    for (uint32_t i = 0; i < 5; ++i) {
        item.SetStateColorRef(i, colors[i]);
    }
    item.SetMargins(2, 3);
    item.SetFadeMode(1);
    // A null tracker is written as index 0xFFFFFFFF. A tracker has to belong to the root that is
    // written, as the file holds only its index there.
    item.SetFocusTracker(tracker);
    item.SetClickSound("click.wav");
    return component;
}

TEST_F(UIFileTest, TextItemsOfTypes3_27And29HaveTheLayoutsBytesAndTakeTheirTrackerAsRead) {
    KvRootContainer written;
    // Gives the root the components' default state word, so its record is that of an unchanged
    // BaseFields.
    written.SetStateWord(0x13);
    written.CreateFocusTrackers(2);
    written.AddChild(TextItem(kUIType_Text, "T", "Go", nullptr));
    written.AddChild(TextItem(kUIType_TextButton, "B", "Ok", written.GetFocusTracker(1)));
    // Comes after AddChild, because the button is looked up by name in the tree. Holding the focus
    // shows twice in its record: the variant becomes 2 and the initially-selected byte 1.
    written.GetFocusTracker(1)->SetFocus(written.FindChild(u"B"));
    // Shares tracker 1 with the button but does not hold the focus, so it is written with variant
    // 0 and a selected byte of 0.
    written.AddChild(TextItem(kUIType_ColumnTextButton, "C", "a,b", written.GetFocusTracker(1)));
    const std::vector<uint8_t> bytes = KvUIFileBytes(written, UIColorPalette());

    BaseFields root;
    BaseFields item;
    item.variant = 0;
    const auto named = [&](const char* name, uint32_t variant) {
        BaseFields f = item;
        f.name = {static_cast<uint8_t>(name[0])};
        f.state = 0x13;
        f.variant = variant;
        return BaseBytes(f);
    };
    const TsBytes expected = TsBytes()
                                 .U32(0)
                                 .U32(2)
                                 .U8(0)
                                 .Append(BaseBytes(root))
                                 .Append(ContainerHead(3))
                                 .U8(3)
                                 .Append(named("T", 0))
                                 .Append(TextBytes(0, "Go", "map.xml", 0xFFFFFFFFu, 0, "click.wav"))
                                 .U8(27)
                                 .Append(named("B", 2))
                                 .Append(TextBytes(0, "Ok", "map.xml", 1, 1, "click.wav"))
                                 .U8(29)
                                 .Append(named("C", 0))
                                 .Append(TextBytes(0, "a,b", "map.xml", 1, 0, "click.wav"))
                                 .U8(0);
    // Ends the test on a difference, since the read below starts from these bytes.
    ASSERT_EQ(bytes, expected.Bytes());

    KvRootContainer read;
    UIColorPalette palette;
    ASSERT_TRUE(TsReadUIFile(bytes, read, palette)) << mLog.Text();
    EXPECT_EQ(KvUIFileBytes(read, palette), bytes);
    const auto* button = dynamic_cast<const UITextButton*>(read.FindChild(u"B"));
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->GetFocusTracker(), read.GetFocusTracker(1)) << "the reading root's tracker";
    EXPECT_EQ(read.GetFocusTracker(1)->GetHolder(), button) << "initially selected";
    EXPECT_EQ(button->GetVariant(), 2u);
    EXPECT_EQ(std::string(button->GetClickSound().Chars()), "click.wav");
    EXPECT_NE(dynamic_cast<const UIColumnTextButton*>(read.FindChild(u"C")), nullptr);
    EXPECT_TRUE(mLog.Messages().empty()) << mLog.Text();
}

TEST_F(UIFileTest, ABadTrackerIndexIsNoTrackerAndAClickSoundPastTheBytesLeftFailsTheRecord) {
    KvRootContainer written;
    written.SetStateWord(0x13);
    written.AddChild(TextItem(kUIType_Text, "T", "Go", nullptr));
    std::vector<uint8_t> bytes = KvUIFileBytes(written, UIColorPalette());
    // The tracker index sits 9 + 4 + 9 bytes before the end, the click-sound count 9 + 1 before.
    const size_t soundCount = bytes.size() - 1 - 9 - 4;
    // Before the count come a four-byte word and the selected byte, and before those the four
    // bytes of the tracker index.
    const size_t trackerIndex = soundCount - 4 - 1 - 4;
    // Turns 0xFFFFFFFF into 7, which no longer means none, while the file creates no trackers. The
    // read must still succeed and leave the item without one.
    bytes[trackerIndex] = 7;
    bytes[trackerIndex + 1] = bytes[trackerIndex + 2] = bytes[trackerIndex + 3] = 0;
    {
        KvRootContainer read;
        UIColorPalette palette;
        ASSERT_TRUE(TsReadUIFile(bytes, read, palette)) << mLog.Text();
        const auto* item = dynamic_cast<const UITextComponent*>(read.FindChild(u"T"));
        ASSERT_NE(item, nullptr);
        EXPECT_EQ(item->GetFocusTracker(), nullptr) << "no tracker 7 in a file of none";
    }
    // Sets the highest byte of the count, so 9 becomes 0x7F000009, which is the 2130706441 in the
    // message. The 10 bytes left are the nine characters and the root's draw-order byte.
    bytes[soundCount + 3] = 0x7F;
    KvRootContainer read;
    UIColorPalette palette;
    EXPECT_FALSE(TsReadUIFile(bytes, read, palette));
    EXPECT_TRUE(
        mLog.Contains("UITextComponent::Read: [test.res] [T] click sound of 2130706441 bytes at offset " +
                      std::to_string(soundCount) + " runs past the 10 bytes left"))
        << mLog.Text();
    EXPECT_EQ(read.FindChild(u"T"), nullptr) << "the damaged item is dropped";
}

// An item takes its tracker as it is read; cut short after that, wherever, it is dropped, and the
// tracker is left with no holder rather than one that is gone.
TEST_F(UIFileTest, ATrackerTakenByAnItemThatIsDroppedHasNoHolder) {
    // Declared outside the block so that the bytes outlive the written tree and its trackers, and
    // the reading below works from the bytes alone.
    std::vector<uint8_t> bytes;
    {
        KvRootContainer written;
        written.SetStateWord(0x13);
        written.CreateFocusTrackers(1);
        auto screen = TsUIComponent(kUIType_Container, "MAIN", KvComponent::kDefaultState);
        screen->AddChild(TextItem(kUIType_TextButton, "B", "Ok", written.GetFocusTracker(0)));
        // The button must hold the focus when written: only with a selected byte of 1 does the
        // read make it the tracker's holder.
        written.GetFocusTracker(0)->SetFocus(screen->AsContainer()->FindChild(u"B"));
        written.AddChild(std::move(screen));
        bytes = KvUIFileBytes(written, UIColorPalette());
    }
    // From the whole file down past the item's click sound, its selected byte and tracker index.
    for (size_t cut = 0; cut <= 24; ++cut) {
        SCOPED_TRACE(cut);
        const std::vector<uint8_t> shorter(bytes.begin(), bytes.end() - static_cast<std::ptrdiff_t>(cut));
        KvRootContainer read;
        UIColorPalette palette;
        EXPECT_EQ(TsReadUIFile(shorter, read, palette), cut == 0);
        const KvComponent* kept = read.FindChildPath(u"MAIN", u"B");
        // The tracker itself is there for every cut, since its count stands in the file head.
        // Whether the item was kept depends on the cut, so the holder is compared with what the
        // tree has: the item if it stayed, null if it was dropped.
        EXPECT_EQ(read.GetFocusTracker(0)->GetHolder(), kept) << "the kept item or none";
        if (cut == 0) {
            // Makes sure the comparison above was not just null against null when the file is
            // whole.
            EXPECT_NE(kept, nullptr);
        }
    }
}

} // namespace
