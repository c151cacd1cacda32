/*
 * Exercises the tag tree through its public functions: the exact text written, attribute storage
 * as it grows, appending of children, reuse of pooled tags, and the GUID and float triple
 * conversions. Tests that make tags build a KvXMLDocument first, because building one reclaims
 * every tag of the pool and would invalidate tags made earlier. Expected outputs are compared
 * whole, so a change of spacing, line breaks or log wording shows up here. The conversion tests
 * run tables of cases and preset their outputs, so that a value left unwritten is noticed.
 */
#include "foundation/xml/xml_tag.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "foundation/xml/xml_document.h"
#include "testsupport/foundation/log_capture.h"

namespace {

// The line break that ends each expected text comes from the document's Write, since WriteXMLTag
// itself ends right after the closing tag.
std::string WrittenDocument(const KvXMLDocument& document) {
    std::ostringstream out;
    document.Write(out);
    return out.str();
}

// Covers the three places where layout is decided: the spaces around "=" in an attribute, the tab
// before a child, and a leaf value kept on the line of its tag.
TEST(KvXMLWriter, WritesOneElementPerLineIndentedByTabs) {
    KvXMLDocument document("OptionsFile");
    KvXMLTag* root = document.GetRoot();
    root->AddAttribute("version", "1");
    root->AddChild(NewXMLTagBool("Graphics", true));
    EXPECT_EQ(WrittenDocument(document),
              "<OptionsFile version = \"1\">\n\t<Graphics>TRUE</Graphics>\n</OptionsFile>\n");
}

TEST(KvXMLWriter, EmptyTagsCloseThemselvesAndParentsDropTheirValue) {
    KvXMLDocument document("Root");
    KvXMLTag* root = document.GetRoot();
    // Root and Section both get a value and children. WriteXMLTag looks at the children first, so
    // neither value may appear in the output.
    root->SetValue(KvString("lost"));
    KvXMLTag* section = NewXMLTag("Section");
    section->SetValue(KvString("also lost"));
    KvXMLTag* empty = NewXMLTag("Empty");
    // An attribute does not count as content: with no child and no text the tag still closes
    // itself.
    empty->AddAttribute("a", "b");
    section->AddChild(empty);
    section->AddChild(NewXMLTagText("Leaf", KvString("v")));
    root->AddChild(section);
    root->AddChild(NewXMLTagBool("Off", false));
    EXPECT_EQ(WrittenDocument(document), "<Root>\n"
                                         "\t<Section>\n"
                                         "\t\t<Empty a = \"b\"/>\n"
                                         "\t\t<Leaf>v</Leaf>\n"
                                         "\t</Section>\n"
                                         "\t<Off>FALSE</Off>\n"
                                         "</Root>\n");
}

// The same escaping serves attribute values and tag texts, so both are checked. The apostrophe
// stays as it is, which suits attributes written in double quotes, and the byte 0xe9 passes
// through because single bytes are compared and no encoding is interpreted.
TEST(KvXMLWriter, EscapesQuotesAmpersandsAndAngleBracketsOnly) {
    KvXMLDocument document("R");
    KvXMLTag* root = document.GetRoot();
    root->AddAttribute("v", "\"a&b<c>d' \xe9");
    root->AddChild(NewXMLTagText("T", KvString("<x & \"y\">'")));
    EXPECT_EQ(WrittenDocument(document), "<R v = \"&quot;a&amp;b&lt;c&gt;d' \xe9\">\n"
                                         "\t<T>&lt;x &amp; &quot;y&quot;&gt;'</T>\n"
                                         "</R>\n");
}

// WriteXMLTag reads its tag without a null check, so a document with no root has to be dealt with
// before that call.
TEST(KvXMLWriter, DocumentWithoutRootWritesNothing) {
    KvXMLDocument document;
    EXPECT_EQ(WrittenDocument(document), "");
}

TEST(KvXMLTag, AttributesKeepOrderPastTheFirstGrowthAndNullsBecomeEmpty) {
    KvXMLDocument document("R");
    KvXMLTag* tag = document.GetRoot();
    // Starting from no slots, storage comes in steps of at least four, so the attributes at index
    // 4 and 8 both force a growth while earlier ones must stay readable.
    for (int i = 0; i < 12; ++i) {
        const std::string name = "a" + std::to_string(i);
        tag->AddAttribute(name.c_str(), std::to_string(i * 10).c_str());
    }
    tag->AddAttribute(nullptr, nullptr);
    ASSERT_EQ(tag->mAttributes.GetCount(), 13);
    for (int i = 0; i < 12; ++i) {
        EXPECT_STREQ(tag->mAttributes[i].mName.Chars(), ("a" + std::to_string(i)).c_str());
        EXPECT_STREQ(tag->mAttributes[i].mValue.Chars(), std::to_string(i * 10).c_str());
    }
    EXPECT_STREQ(tag->mAttributes[12].mName.Chars(), "");
    EXPECT_STREQ(tag->mAttributes[12].mValue.Chars(), "");
    // Looks for the last named attribute, whose value is 11 * 10, to show that the search covers
    // slots added by growth.
    ASSERT_NE(tag->FindAttribute("a11"), nullptr);
    EXPECT_STREQ(tag->FindAttribute("a11")->Chars(), "110");
    EXPECT_EQ(tag->FindAttribute("b"), nullptr);
}

// Tags written in turns: the last one grows in place, the others move their slots; a value
// changed by hand then owns its text. Each reads back whole, and so does the next tree, which
// takes the same storage again.
TEST(KvXMLTag, TagsWrittenInTurnsKeepEveryAttributeAndTheNextTreeStartsClean) {
    // The second round builds the same tree on storage the first one used. The round number is
    // part of each text, so a leftover from round 0 would not match.
    for (int round = 0; round < 2; ++round) {
        KvXMLDocument document("R");
        KvXMLTag* root = document.GetRoot();
        KvXMLTag* tags[3] = {NewXMLTag("a"), NewXMLTag("b"), NewXMLTag("c")};
        for (KvXMLTag* tag : tags) {
            root->AddChild(tag);
        }
        for (int i = 0; i < 11; ++i) {
            for (int t = 0; t < 3; ++t) {
                // The first tag takes its attributes in runs, so it grows in place between turns.
                for (int k = 0; k < (t == 0 ? 3 : 1); ++k) {
                    // Round, tag, turn and run together make each text unique, so a slot mixed up
                    // with another tag's is noticed as well as a lost one.
                    const std::string text = std::to_string(round) + "/" + std::to_string(t) + "/" +
                                             std::to_string(i) + "/" + std::to_string(k);
                    tags[t]->AddAttribute(("n" + text).c_str(), text.c_str());
                }
            }
            // At this point the second tag holds six attributes in eight slots. The ninth, added
            // at turn 8, makes it move them, so the value set here must survive being moved as an
            // owned text among lent ones.
            if (i == 5) {
                tags[1]->mAttributes[2].mValue = "changed by hand, long enough to own a buffer";
            }
        }
        root->AddAttribute("", nullptr);
        for (int t = 0; t < 3; ++t) {
            const int runs = t == 0 ? 3 : 1;
            ASSERT_EQ(tags[t]->mAttributes.GetCount(), 11 * runs);
            for (int i = 0; i < 11; ++i) {
                for (int k = 0; k < runs; ++k) {
                    const std::string text = std::to_string(round) + "/" + std::to_string(t) + "/" +
                                             std::to_string(i) + "/" + std::to_string(k);
                    // The first tag adds three attributes a turn, so turn 2, run 1 is at 2 * 3 + 1
                    // = 7; for the others the index is simply the turn.
                    const KvXMLAttribute& attribute = tags[t]->mAttributes[i * runs + k];
                    EXPECT_EQ(attribute.mName.Chars(), "n" + text);
                    EXPECT_EQ(attribute.mValue.Chars(),
                              t == 1 && i == 2 ? std::string("changed by hand, long enough to own a buffer")
                                               : text);
                }
            }
        }
        EXPECT_STREQ(root->FindAttribute("")->Chars(), "");
    }
    // A root made after both rounds must not show attributes of the earlier trees, and must still
    // be able to take new ones.
    KvXMLDocument after("S");
    EXPECT_EQ(after.GetRoot()->mAttributes.GetCount(), 0);
    after.GetRoot()->AddAttribute("k", "v");
    EXPECT_STREQ(after.GetRoot()->FindAttribute("k")->Chars(), "v");
}

TEST(KvXMLTag, AddChildAppendsAtTheEndEvenAfterTheListWasExtendedByHand) {
    KvXMLDocument document("R");
    KvXMLTag* root = document.GetRoot();
    KvXMLTag* a = NewXMLTag("a");
    KvXMLTag* b = NewXMLTag("b");
    KvXMLTag* c = NewXMLTag("c");
    KvXMLTag* d = NewXMLTag("d");
    root->AddChild(a);
    root->AddChild(b);
    b->mNextSibling = c; // a reader-side edit the append must not overwrite
    // The root still remembers b as its last child, but b now has a sibling. AddChild has to walk
    // from a through b to c and link d there; linking it to b would lose c.
    root->AddChild(d);
    EXPECT_EQ(root->GetChildCount(), 4);
    EXPECT_EQ(root->mFirstChild, a);
    EXPECT_EQ(a->mNextSibling, b);
    EXPECT_EQ(c->mNextSibling, d);
    EXPECT_EQ(d->mNextSibling, nullptr);
}

// EXPECT_STREQ tells a null pointer from an empty string, so this fails if the unallocated text is
// stored as it came.
TEST(KvXMLTag, SetValueStoresAnUnallocatedTextAsEmpty) {
    KvXMLDocument document("R");
    document.GetRoot()->SetValue(KvString());
    EXPECT_STREQ(document.GetRoot()->mValue.mText.Chars(), "");
}

TEST(KvXMLDocument, BuildingADocumentHandsTheEarlierTagsOutAgainInPoolOrder) {
    KvXMLTag* firstRoot;
    KvXMLTag* firstChild;
    KvXMLTag* secondChild;
    {
        KvXMLDocument first("First");
        firstRoot = first.GetRoot();
        firstChild = NewXMLTag("x");
        // Never added to the tree. It is handed out again all the same, because reclaiming goes by
        // the pool and not by what the root can reach.
        secondChild = NewXMLTag("y");
        firstChild->AddAttribute("k", "v");
        firstRoot->AddChild(firstChild);
    }
    KvXMLDocument second("Second");
    // The addresses are only compared, to show that the pool starts over from its first tag and
    // keeps its order: root, x, y.
    EXPECT_EQ(second.GetRoot(), firstRoot);
    EXPECT_EQ(second.GetRoot()->mFirstChild, nullptr);
    KvXMLTag* reused = NewXMLTag(nullptr);
    EXPECT_EQ(reused, firstChild);
    // Without a name a reused tag keeps its last one; everything else is reset.
    EXPECT_STREQ(reused->mName.Chars(), "x");
    EXPECT_EQ(reused->mAttributes.GetCount(), 0);
    EXPECT_EQ(NewXMLTag("z"), secondChild);
}

TEST(KvXMLTag, GuidsRoundTripAndBadTextsGiveZeroWithALogLine) {
    KvGUID guid;
    guid.mData1 = 0xE558B098;
    guid.mData2 = 0x92AA;
    guid.mData3 = 0x4DE1;
    const uint8_t tail[8] = {0xBF, 0x34, 0x39, 0xCF, 0xB6, 0x27, 0x6B, 0x53};
    for (int i = 0; i < 8; ++i) {
        guid.mData4[i] = tail[i];
    }
    EXPECT_STREQ(FormatXMLGUID(guid).Chars(), "{e558b098-92aa-4de1-bf34-39cfb6276b53}");

    struct Case {
        const char* text; // null: an unallocated value
        bool valid;
        const char* log;
    };
    // Length is the only thing that rejects a text: 37 and 39 characters fail, 38 pass. The last
    // of the length cases is given in upper case but logged in lower case, since GetGUID lowers
    // its copy before it checks.
    const Case cases[] = {
        {"{e558b098-92aa-4de1-bf34-39cfb6276b53}", true, nullptr},
        {"{E558B098-92AA-4DE1-BF34-39CFB6276B53}", true, nullptr},
        // Separators are not checked, only the digit positions.
        {"xe558b098x92aax4de1xbf34x39cfb6276b53x", true, nullptr},
        {"{e558b098-92aa-4de1-bf34-39cfb6276b5}", false,
         "KvXMLTag: GUID value of {e558b098-92aa-4de1-bf34-39cfb6276b5} is not the right length\n"},
        {"{E558B098-92AA-4DE1-BF34-39CFB6276B533}", false,
         "KvXMLTag: GUID value of {e558b098-92aa-4de1-bf34-39cfb6276b533} is not the right length\n"},
        {nullptr, false, "KvXMLTag: GUID value not found\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text ? c.text : "(null)");
        TsLogCapture log;
        KvXMLDocument document("R");
        KvXMLTag* tag = NewXMLTagGUID("G", guid);
        // Replaces the valid text that NewXMLTagGUID stored; the null case leaves the value
        // unallocated, which SetValue would have turned into an empty text.
        tag->mValue.mText = c.text;
        KvGUID read;
        // A value that no case expects, so a GetGUID that returned without writing its output
        // would fail the comparison.
        read.mData1 = 7;
        tag->GetGUID(read);
        EXPECT_EQ(read, c.valid ? guid : KvGUID());
        if (c.log) {
            // Exactly one message: a rejected text must not be reported twice.
            ASSERT_EQ(log.Messages().size(), 1u);
            EXPECT_EQ(log.Messages()[0], c.log);
        } else {
            EXPECT_TRUE(log.Messages().empty());
        }
    }
}

TEST(KvXMLTag, NonHexDigitsInAGuidCountAsZero) {
    KvXMLDocument document("R");
    // The text has the full 38 characters and so passes the length check. Its first field is seven
    // digits worth 0 and then a 1, which gives 1.
    KvXMLTag* tag = NewXMLTagText("G", KvString("{zzzzzzz1-0000-0000-0000-000000000000}"));
    KvGUID read;
    tag->GetGUID(read);
    EXPECT_EQ(read.mData1, 1u);
}

TEST(FloatTriple, FormatsAndParsesParts) {
    char buffer[64];
    FormatFloatTriple(1.0f, 2.5f, -3.0f, buffer, sizeof buffer);
    EXPECT_STREQ(buffer, "1.00;2.50;-3.00;");

    struct Case {
        const char* text;
        bool ok;
        float x, y, z;
    };
    // Failing cases check the outputs too: "4;" is refused, yet x keeps the 4 already converted.
    // In "a;;7;" atof gives 0 for the letter and for the empty part, and both still count as
    // parts.
    const Case cases[] = {
        {"1.00;2.50;-3.00;", true, 1.0f, 2.5f, -3.0f},
        {"1;2;3;4;5;", true, 1.0f, 2.0f, 3.0f},
        {"1;2;3", false, 1.0f, 2.0f, 0.0f}, // a part after the last ";" is ignored
        {"4;", false, 4.0f, 0.0f, 0.0f},
        {"a;;7;", true, 0.0f, 0.0f, 7.0f},
        {"", false, 0.0f, 0.0f, 0.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // Preset to 9, which no case expects, so the zeros in the table prove that the outputs
        // were written.
        float x = 9, y = 9, z = 9;
        EXPECT_EQ(ParseFloatTriple(KvString(c.text), x, y, z), c.ok);
        EXPECT_EQ(x, c.x);
        EXPECT_EQ(y, c.y);
        EXPECT_EQ(z, c.z);
    }
}

TEST(FloatTriple, AnOverlongPartIsRefusedWithALogLine) {
    TsLogCapture log;
    // One character more than a part may have. The first part is converted before the long one is
    // met, so x is 1 while y still has the 0 it was given at the start.
    std::string text = "1;" + std::string(kMaxFloatTriplePart + 1, '7') + ";3;";
    float x, y, z;
    EXPECT_FALSE(ParseFloatTriple(KvString(text.c_str()), x, y, z));
    EXPECT_EQ(x, 1.0f);
    EXPECT_EQ(y, 0.0f);
    ASSERT_EQ(log.Messages().size(), 1u);
    // Searching backwards from position 0 can match only there, so this compares just the
    // beginning of the message and the long run of digits need not be spelled out.
    EXPECT_EQ(log.Messages()[0].rfind("ParseFloatTriple: number part longer than 127 characters in 1;777", 0),
              0u);

    // The longest part that fits still converts.
    text = "1;" + std::string(kMaxFloatTriplePart, '0') + ";3;";
    EXPECT_TRUE(ParseFloatTriple(KvString(text.c_str()), x, y, z));
    EXPECT_EQ(z, 3.0f);
}

} // namespace
