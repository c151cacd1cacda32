#include "foundation/xml/xml_parser.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "foundation/files/mapped_file.h"
#include "foundation/streams/binary_reader.h"
#include "foundation/streams/binary_writer.h"
#include "foundation/xml/xml_document.h"
#include "foundation/xml/xml_text_arena.h"
#include "testsupport/foundation/log_capture.h"

namespace {

constexpr const char* kSyntaxError = "XML Parse Error - syntax error";
constexpr const char* kEndOfFileError = "XML Parse Error - unexpected end of file";

// Parses text into the document; the tree stays valid until the next document is built.
bool LoadText(KvXMLDocument& document, const std::string& text, const char* stopTag = nullptr) {
    std::istringstream in(text);
    return document.Load(in, stopTag);
}

std::string ValueOf(const KvXMLTag* tag) {
    return tag && tag->mValue.mText.Chars() ? tag->mValue.mText.Chars() : "<none>";
}

std::string Nested(int depth) {
    std::string text;
    for (int i = 0; i < depth; ++i) {
        text += "<e>";
    }
    for (int i = 0; i < depth; ++i) {
        text += "</e>";
    }
    return text;
}

TEST(KvXMLParser, RefusedInputsFailWithTheirErrorText) {
    const std::string longName(KvXMLParser::kMaxTokenLength + 1, 'n');
    const std::string longText(KvXMLParser::kMaxTextLength + 1, 'n');
    struct Case {
        const char* what;
        std::string text;
        const char* error;
        const char* log; // a line the parser writes itself, or null
    };
    const Case cases[] = {
        {"empty input", "", kSyntaxError, nullptr},
        {"only blanks", " \r\n\t ", kSyntaxError, nullptr},
        {"declaration", "<?xml version=\"1.0\"?>\n<a/>", kSyntaxError, nullptr},
        {"doctype", "<!DOCTYPE a>\n<a/>", kSyntaxError, nullptr},
        {"comment before the root", "<!-- c -->\n<a/>", kSyntaxError, nullptr},
        {"unclosed root", "<a>", kEndOfFileError, nullptr},
        {"unclosed child", "<a>\n\t<b>text</b>\n\t<c>\n", kEndOfFileError, nullptr},
        {"text until the end", "<a>text", kEndOfFileError, nullptr},
        {"end inside a start tag", "<a b=\"1\"", kSyntaxError, nullptr},
        {"attribute without equals", "<a b \"1\"/>", kSyntaxError, nullptr},
        {"attribute name with a slash", "<a b/c=\"1\"/>", kSyntaxError, nullptr},
        {"start tag without a name", "<a><=b/></a>", kSyntaxError, nullptr},
        {"comment holding <", "<a><!-- x < y --></a>", kSyntaxError, nullptr},
        {"double hyphen inside a comment", "<a><!-- x -- y --></a>", kSyntaxError, nullptr},
        {"comment left open", "<a><!-- x", kSyntaxError, nullptr},
        {"broken comment after the root", "<a/>\n<!-- x <", kSyntaxError, nullptr},
        {"end tag without a name", "<a></>", kSyntaxError, nullptr},
        {"unclosed quote", "<a b=\"never closed/>\n<c/>", kSyntaxError,
         "KvXMLParser: quoted text not closed before the end of the input\n"},
        {"unclosed single quote", "<a b='x", kSyntaxError,
         "KvXMLParser: quoted text not closed before the end of the input\n"},
        {"overlong name", "<" + longName + "/>", kSyntaxError,
         "KvXMLParser: token longer than 65535 characters\n"},
        {"overlong quoted value", "<a b=\"" + longName + "\"/>", kSyntaxError,
         "KvXMLParser: token longer than 65535 characters\n"},
        {"overlong text", "<a>x " + longText + "</a>", kSyntaxError,
         "KvXMLParser: text longer than 4194304 characters\n"},
        {"nesting too deep", Nested(KvXMLParser::kMaxDepth + 1), kSyntaxError,
         "KvXMLParser: elements nested deeper than 256 levels\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TsLogCapture log;
        KvXMLDocument document;
        EXPECT_FALSE(LoadText(document, c.text));
        EXPECT_STREQ(document.GetErrorText(), c.error);
        if (c.log) {
            ASSERT_EQ(log.Messages().size(), 1u);
            EXPECT_EQ(log.Messages()[0], c.log);
        } else {
            EXPECT_TRUE(log.Messages().empty());
        }
    }
}

std::string WithAttributes(int count) {
    std::string text = "<a";
    for (int i = 0; i < count; ++i) {
        text += " k" + std::to_string(i) + "=\"v\"";
    }
    return text + "/>";
}

// Element text holds whole documents, such as a compiled mission script: it is kept whole far
// past the length of a name, up to the last character the text cap allows.
TEST(KvXMLParser, ALongTextIsKeptWhole) {
    for (size_t length : {KvXMLParser::kMaxTokenLength + 1, size_t{300000}, KvXMLParser::kMaxTextLength}) {
        std::string text(length, 'A');
        text[0] = 'P';
        text[length - 1] = 'K';
        TsLogCapture log;
        KvXMLDocument document;
        ASSERT_TRUE(LoadText(document, "<a><b/><s>" + text + "</s><c/></a>")) << length;
        const KvXMLTag* s = document.GetRoot()->mFirstChild->mNextSibling;
        EXPECT_EQ(ValueOf(s), text) << length;
        EXPECT_STREQ(s->mNextSibling->mName.Chars(), "c");
        EXPECT_TRUE(log.Messages().empty());
    }
}

// Short texts are copied in fixed-size pieces where the input has room for them, the bytes past
// each text left to the next one. Every length around those sizes, with and without an entity,
// up to the last byte of an input that ends exactly there, keeps exactly its own bytes.
TEST(KvXMLParser, TextsOfEveryShortLengthKeepTheirBytes) {
    std::string text = "<R>";
    std::vector<std::string> expected;
    for (size_t n = 1; n <= 70; ++n) {
        std::string raw;
        for (size_t i = 0; i < n; ++i) {
            raw += static_cast<char>('a' + (n + i) % 26);
        }
        std::string kept = raw;
        if (n % 2 == 0) {
            raw.replace(n / 2, 1, "&lt;");
            kept[n / 2] = '<';
        }
        text += "<E v=\"" + raw + "\">" + raw + "</E>";
        expected.push_back(kept);
    }
    // Closer to the end than any fixed-size piece.
    const std::string last = expected[38];
    text += "<L v=\"" + last + "\">" + last + "</L></R>";
    // A buffer of exactly the input's size, so reading past its end is caught.
    const auto bytes = std::make_unique<uint8_t[]>(text.size());
    std::memcpy(bytes.get(), text.data(), text.size());
    KvViewInputStream in(bytes.get(), static_cast<uint32_t>(text.size()));
    KvXMLDocument document;
    ASSERT_TRUE(document.Load(in));
    const KvXMLTag* tag = document.GetRoot()->mFirstChild;
    for (const std::string& kept : expected) {
        ASSERT_NE(tag, nullptr);
        SCOPED_TRACE(kept);
        ASSERT_EQ(tag->mAttributes.GetCount(), 1);
        EXPECT_EQ(std::string(tag->mAttributes[0].mValue.Chars()), kept);
        EXPECT_EQ(tag->mAttributes[0].mValue.Length(), kept.size());
        EXPECT_EQ(ValueOf(tag), kept);
        EXPECT_EQ(tag->mValue.mText.Length(), kept.size());
        tag = tag->mNextSibling;
    }
    ASSERT_NE(tag, nullptr);
    EXPECT_EQ(std::string(tag->mAttributes[0].mValue.Chars()), last);
    EXPECT_EQ(ValueOf(tag), last);
}

TEST(KvXMLParser, AttributeAndElementCountsAreBounded) {
    {
        KvXMLDocument document;
        ASSERT_TRUE(LoadText(document, WithAttributes(KvXMLParser::kMaxAttributes)));
        EXPECT_EQ(document.GetRoot()->mAttributes.GetCount(), KvXMLParser::kMaxAttributes);
    }
    {
        TsLogCapture log;
        KvXMLDocument document;
        EXPECT_FALSE(LoadText(document, WithAttributes(KvXMLParser::kMaxAttributes + 1)));
        EXPECT_STREQ(document.GetErrorText(), kSyntaxError);
        EXPECT_TRUE(log.Contains("KvXMLParser: more than 1024 attributes in one element"));
    }
    const int32_t previous = KvXMLParser::SetMaxTags(4);
    {
        KvXMLDocument document;
        EXPECT_TRUE(LoadText(document, "<r><a/><b><c/></b></r>"));
    }
    {
        TsLogCapture log;
        KvXMLDocument document;
        EXPECT_FALSE(LoadText(document, "<r><a/><b><c/><d/></b></r>"));
        EXPECT_EQ(log.Text(), "KvXMLParser: more than 4 elements\n");
    }
    KvXMLParser::SetMaxTags(previous);
}

// A start tag's attributes are gathered before they are stored, in room that grows as they come:
// every one must arrive whole and in order, in each form, past every step of that growth.
TEST(KvXMLParser, ManyAttributesKeepTheirNamesAndValuesInOrder) {
    const int count = 70;
    std::string text = "<a";
    for (int i = 0; i < count; ++i) {
        const std::string n = std::to_string(i);
        const char* forms[] = {" k%s = \"v%s\"", " k%s='v%s'", " k%s=v%s", " k%s =\"v&amp;%s\""};
        char attribute[64];
        std::snprintf(attribute, sizeof attribute, forms[i % 4], n.c_str(), n.c_str());
        text += attribute;
    }
    text += "/>";
    KvXMLDocument document;
    ASSERT_TRUE(LoadText(document, text));
    const KvXMLTag* root = document.GetRoot();
    ASSERT_EQ(root->mAttributes.GetCount(), count);
    for (int i = 0; i < count; ++i) {
        const std::string n = std::to_string(i);
        EXPECT_EQ(std::string(root->mAttributes[i].mName.Chars()), "k" + n);
        EXPECT_EQ(std::string(root->mAttributes[i].mValue.Chars()), (i % 4 == 3 ? "v&" : "v") + n);
    }
}

TEST(KvXMLParser, TheDeepestAllowedNestingParses) {
    KvXMLDocument document;
    EXPECT_TRUE(LoadText(document, Nested(KvXMLParser::kMaxDepth)));
    EXPECT_STREQ(document.GetErrorText(), "");
}

TEST(KvXMLParser, ReadsElementsAttributesAndTexts) {
    KvXMLDocument document;
    ASSERT_TRUE(LoadText(
        document, "  \n<Root version = \"1\" plain=word single='it&amp;s' empty=\"\">\n"
                  "\t<!-- a comment - with one hyphen -->\n"
                  "\t<Text>  two words  </Text>\n"
                  "\t<Entities a=\"&amp;&lt;&gt;&quot;&apos;\">x &amp; &lt;&gt; &quot; &apos; &q</Entities>\n"
                  "\t<Runs>first<!-- between -->second</Runs>\n"
                  "\t<Mismatch>1</Other>\n"
                  "\t<Number>-3.5</Number>\n"
                  "\t<Quoted>\"q\" &amp;lt; rest</Quoted>\n"
                  "\t<Apostrophe>'til dawn</Apostrophe>\n"
                  "\t<Slash>/join 1/2</Slash>\n"
                  "\t<Empty/>\n"
                  "\t<High>caf\xff\xe9 \xff</High>\n"
                  "</Root>\n"));
    KvXMLTag* root = document.GetRootIfNamed("Root");
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(document.GetRootIfNamed("root"), nullptr);
    ASSERT_EQ(root->mAttributes.GetCount(), 4);
    EXPECT_STREQ(root->FindAttribute("version")->Chars(), "1");
    EXPECT_STREQ(root->FindAttribute("plain")->Chars(), "word");
    EXPECT_STREQ(root->FindAttribute("single")->Chars(), "it&s");
    EXPECT_STREQ(root->FindAttribute("empty")->Chars(), "");

    struct Expected {
        const char* name;
        const char* value;
    };
    // Text is read as it stands: quotes stay, a leading "/" is text, entities decode once.
    const Expected children[] = {
        {"Text", "two words  "},
        {"Entities", "x & <> \" &apos; &q"},
        {"Runs", "second"},
        {"Mismatch", "1"},
        {"Number", "-3.5"},
        {"Quoted", "\"q\" &lt; rest"},
        {"Apostrophe", "'til dawn"},
        {"Slash", "/join 1/2"},
        {"Empty", ""},
        {"High", "caf\xff\xe9 \xff"},
    };
    const KvXMLTag* child = root->mFirstChild;
    for (const Expected& e : children) {
        SCOPED_TRACE(e.name);
        ASSERT_NE(child, nullptr);
        EXPECT_STREQ(child->mName.Chars(), e.name);
        EXPECT_EQ(ValueOf(child), e.value);
        child = child->mNextSibling;
    }
    EXPECT_EQ(child, nullptr);
    EXPECT_STREQ(root->mFirstChild->mNextSibling->FindAttribute("a")->Chars(), "&<>\"&apos;");
}

TEST(KvXMLParser, AStopTagEndsTheParseWithoutAnError) {
    const std::string text = "<R><A/><B><Deep/></B><Stop><X/></Stop><C/></R>";
    {
        KvXMLDocument document;
        ASSERT_TRUE(LoadText(document, text, "B"));
        KvXMLTag* root = document.GetRoot();
        ASSERT_NE(root, nullptr);
        ASSERT_EQ(root->GetChildCount(), 1);
        EXPECT_STREQ(root->mFirstChild->mName.Chars(), "A");
    }
    {
        // A stop tag below a child keeps that child with what came before.
        KvXMLDocument document;
        ASSERT_TRUE(LoadText(document, "<R><A><B/><Stop/><C/></A><D/></R>", "Stop"));
        KvXMLTag* a = document.GetRoot()->mFirstChild;
        ASSERT_NE(a, nullptr);
        EXPECT_EQ(a->mNextSibling, nullptr);
        ASSERT_EQ(a->GetChildCount(), 1);
        EXPECT_STREQ(a->mFirstChild->mName.Chars(), "B");
    }
    {
        KvXMLDocument document;
        EXPECT_TRUE(LoadText(document, text, "R"));
        EXPECT_EQ(document.GetRoot(), nullptr);
        EXPECT_EQ(document.GetRootIfNamed("R"), nullptr);
    }
    {
        // Never reached: the whole file is read.
        KvXMLDocument document;
        ASSERT_TRUE(LoadText(document, text, "Missing"));
        EXPECT_EQ(document.GetRoot()->GetChildCount(), 4);
    }
}

TEST(KvXMLParser, WhatTheWriterWritesReadsBackAndWritesTheSameBytes) {
    std::string first;
    {
        KvXMLDocument document("Mission");
        KvXMLTag* root = document.GetRoot();
        root->AddAttribute("name", "\"Dawn\" & <Dusk> 'raid'");
        KvXMLTag* teams = NewXMLTag("Teams");
        for (int i = 0; i < 3; ++i) {
            KvXMLTag* team = NewXMLTagText("Team", KvString(("a&b <" + std::to_string(i) + ">").c_str()));
            team->AddAttribute("id", std::to_string(i).c_str());
            teams->AddChild(team);
        }
        root->AddChild(teams);
        root->AddChild(NewXMLTagBool("Night", true));
        root->AddChild(NewXMLTag("Empty"));
        root->AddChild(NewXMLTagText("Motd", KvString("'til /dawn, \"all\" & <none>")));
        std::ostringstream out;
        document.Write(out);
        first = out.str();
    }
    KvXMLDocument document;
    ASSERT_TRUE(LoadText(document, first));
    std::ostringstream again;
    document.Write(again);
    EXPECT_EQ(again.str(), first);
}

TEST(KvXMLParser, AMissionSizedFileParses) {
    std::string text = "<Mission version = \"3\">\n";
    int written = 0;
    while (text.size() < 4u * 1024 * 1024) {
        text += "\t<Actor name = \"soldier_" + std::to_string(written) + "\" kit = \"rifle &amp; scope\">\n";
        text += "\t\t<Position>1.00;2.50;-3.00;</Position>\n\t\t<Alive>TRUE</Alive>\n";
        text +=
            "\t\t<!-- orders follow -->\n\t\t<Orders><Move x=\"1\" y=\"2\"/><Hold/></Orders>\n\t</Actor>\n";
        ++written;
    }
    text += "</Mission>\n";
    KvXMLDocument document;
    ASSERT_TRUE(LoadText(document, text));
    KvXMLTag* root = document.GetRootIfNamed("Mission");
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(root->GetChildCount(), written);
    int checked = 0;
    for (KvXMLTag* actor = root->mFirstChild; actor; actor = actor->mNextSibling, ++checked) {
        if (checked % 997 != 0) {
            continue;
        }
        EXPECT_EQ(std::string(actor->FindAttribute("name")->Chars()), "soldier_" + std::to_string(checked));
        EXPECT_STREQ(actor->FindAttribute("kit")->Chars(), "rifle & scope");
        ASSERT_EQ(actor->GetChildCount(), 3);
        EXPECT_EQ(ValueOf(actor->mFirstChild), "1.00;2.50;-3.00;");
    }
}

// Hands out a few bytes per refill and tells nothing of what is left, as a pipe would.
class TrickleBuf : public std::streambuf {
public:
    explicit TrickleBuf(const std::string& text) : mText(text) {}

protected:
    int_type underflow() override {
        if (mAt >= mText.size()) {
            return traits_type::eof();
        }
        const size_t n = mText.size() - mAt < 7 ? mText.size() - mAt : 7;
        char* begin = const_cast<char*>(mText.data()) + mAt;
        setg(begin, begin, begin + n);
        mAt += n;
        return traits_type::to_int_type(*begin);
    }

private:
    const std::string& mText;
    size_t mAt = 0;
};

struct ParseOutcome {
    bool ok;
    std::string error;
    std::vector<std::string> log;
    std::string tree; // what the writer makes of the tree, or "<no root>"
};

ParseOutcome ParseFrom(std::istream& in, const char* stopTag) {
    TsLogCapture log;
    KvXMLDocument document;
    ParseOutcome outcome;
    outcome.ok = document.Load(in, stopTag);
    outcome.error = document.GetErrorText();
    outcome.log = log.Messages();
    std::ostringstream out;
    if (document.GetRoot() && outcome.ok) {
        document.Write(out);
        outcome.tree = out.str();
    } else {
        outcome.tree = "<no root>";
    }
    return outcome;
}

// The memory stream is scanned in place, other streams are read whole first: the trees, the
// errors and the log lines must not depend on which.
TEST(KvXMLParser, MemoryAndOtherStreamsGiveTheSameOutcome) {
    const std::string longText(KvXMLParser::kMaxTokenLength + 1, 't');
    const std::string longestText(KvXMLParser::kMaxTokenLength, 't');
    struct Case {
        std::string text;
        const char* stopTag;
    };
    const Case cases[] = {
        {"  \n<Root version = \"1\" plain=word single='it&amp;s' empty=\"\">\n"
         "\t<!-- a comment - with one hyphen -->\n\t<Text>  two words  </Text>\n"
         "\t<E a=\"&amp;&lt;&gt;&quot;&apos;\">x &amp; &lt;&gt; &quot;</E><Runs>1<!-- c -->2</Runs>"
         "<Slash>/join</Slash><Empty/><High>caf\xff\xe9</High>\n</Root>\n",
         nullptr},
        {"<R><A/><B><Deep/></B><Stop><X/></Stop><C/></R>", "Stop"},
        {"<R><A/><B><Deep/></B></R>", "R"},
        {"<R><A x=\"1\"/>", nullptr},
        {"<R><A x=\"1/>text</A></R>", nullptr},
        {"<R a b/>", nullptr},
        {"<R><!-- x < y --></R>", nullptr},
        {"<R><!x/></R>", nullptr},
        {"<R>" + longText + "</R>", nullptr},
        {"<R>" + longestText + "</R>", nullptr},
        {"<R a=\"" + longText + "\"/>", nullptr},
        {"<R a=\"" + longestText, nullptr},
        {"<R a=\"unclosed/>", nullptr},
        {"<" + longText + "/>", nullptr},
        {"", nullptr},
        {"<R/>trailing / text", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.substr(0, 60));
        KvViewInputStream view(reinterpret_cast<const uint8_t*>(c.text.data()),
                               static_cast<uint32_t>(c.text.size()));
        const ParseOutcome inPlace = ParseFrom(view, c.stopTag);
        std::istringstream copied(c.text);
        const ParseOutcome fromCopy = ParseFrom(copied, c.stopTag);
        TrickleBuf trickle(c.text);
        std::istream trickled(&trickle);
        const ParseOutcome fromTrickle = ParseFrom(trickled, c.stopTag);
        for (const ParseOutcome* other : {&fromCopy, &fromTrickle}) {
            EXPECT_EQ(inPlace.ok, other->ok);
            EXPECT_EQ(inPlace.error, other->error);
            EXPECT_EQ(inPlace.log, other->log);
            EXPECT_EQ(inPlace.tree, other->tree);
        }
    }
}

// Parsed texts are lent from the document's text store: copies, moves and changes must leave
// strings of their own that outlive the store, and the stored form must be the plain one.
TEST(KvXMLParser, TextsTakenFromATreeOutliveTheNextDocument) {
    KvString moved;
    KvString copied;
    KvString changed;
    std::vector<uint8_t> stored;
    KvXMLTag* root = nullptr;
    {
        KvXMLDocument document;
        ASSERT_TRUE(LoadText(document, "<Root kit=\"rifle &amp; scope\"><Name>Alpha</Name></Root>"));
        root = document.GetRoot();
        KvXMLTag* name = root->mFirstChild;
        moved = std::move(name->mValue.mText);
        copied = *root->FindAttribute("kit");
        KvString& kit = root->mAttributes[0].mValue;
        kit.MakeUpper();
        kit += "!";
        changed = kit;
        KvBinaryWriter writer;
        WriteKvString(writer, root->mName);
        stored = writer.Bytes();
    }
    KvXMLDocument next("Other");
    EXPECT_STREQ(moved.Chars(), "Alpha");
    EXPECT_EQ(moved.Capacity(), 6u);
    EXPECT_STREQ(copied.Chars(), "rifle & scope");
    EXPECT_STREQ(changed.Chars(), "RIFLE & SCOPE!");
    EXPECT_EQ(stored, (std::vector<uint8_t>{5, 0, 0, 0, 'R', 'o', 'o', 't', 0}));
    // The parsed root is handed out again; without a name it keeps its last one.
    EXPECT_EQ(next.GetRoot(), root);
    EXPECT_STREQ(next.GetRoot()->mName.Chars(), "Other");
    KvXMLTag* reused = NewXMLTag(nullptr);
    EXPECT_STREQ(reused->mName.Chars(), "Name");
    EXPECT_STREQ(reused->mValue.mText.Chars(), "");
}

// A large tree's tags, attributes and texts go with its document, so the pool is back to the
// blocks it was built with; a document that outlives a later one leaves the later tree alone.
TEST(KvXMLParser, ADocumentGivesBackItsTreeOnlyWhileItIsTheLatest) {
    const int32_t blocks = GetXMLTagPool().GetBlockCount();
    std::string text = "<R>";
    for (int i = 0; i < 3000; ++i) {
        text += "<e k=\"v" + std::to_string(i) + "\">t</e>";
    }
    text += "</R>";
    {
        KvXMLDocument document;
        ASSERT_TRUE(LoadText(document, text));
        EXPECT_GT(GetXMLTagPool().GetBlockCount(), blocks);
    }
    EXPECT_EQ(GetXMLTagPool().GetBlockCount(), blocks);

    auto earlier = std::make_unique<KvXMLDocument>();
    KvXMLDocument later;
    ASSERT_TRUE(LoadText(later, text));
    earlier.reset();
    const KvXMLTag* last = later.GetRoot()->mFirstChild;
    while (last->mNextSibling) {
        last = last->mNextSibling;
    }
    EXPECT_STREQ(last->FindAttribute("k")->Chars(), "v2999");
    EXPECT_STREQ(last->mValue.mText.Chars(), "t");
}

// Tags past the pool's first blocks live in storage the tree gives back in one sweep: a tag a
// reader gave texts and attributes of its own must still free them (the leak check catches it),
// and the next large tree must find its tags built afresh.
TEST(KvXMLParser, TagsAReaderChangedAreGivenBackWithTheirTree) {
    std::string text = "<R>";
    for (int i = 0; i < 3000; ++i) {
        text += "<e k=\"v" + std::to_string(i) + "\">t</e>";
    }
    text += "</R>";
    for (int round = 0; round < 2; ++round) {
        KvXMLDocument document;
        ASSERT_TRUE(LoadText(document, text));
        KvXMLTag* last = document.GetRoot()->mFirstChild;
        while (last->mNextSibling) {
            last = last->mNextSibling;
        }
        EXPECT_STREQ(last->mName.Chars(), "e");
        EXPECT_STREQ(last->FindAttribute("k")->Chars(), "v2999");
        EXPECT_STREQ(last->mValue.mText.Chars(), "t");
        EXPECT_EQ(last->mFirstChild, nullptr);
        last->mName = "a name of its own";
        last->SetValue("a value of its own");
        last->AddAttribute("added", "past the lent storage");
        ASSERT_EQ(last->mAttributes.GetCount(), 2);
        EXPECT_STREQ(last->mAttributes[0].mValue.Chars(), "v2999");
        EXPECT_STREQ(last->mAttributes[1].mValue.Chars(), "past the lent storage");
    }
}

// A large tree is given back without a look at its tags while none of them took storage of its
// own. Each way a reader can give a tag a buffer is tried alone, so that each must make the
// sweep run: a way the stores miss leaves a leak, which the leak check reports.
TEST(KvXMLParser, EveryWayATagTakesABufferMakesTheSweepFreeIt) {
    std::string text = "<R>";
    for (int i = 0; i < 3000; ++i) {
        text += "<e k=\"v" + std::to_string(i) + "\">t</e>";
    }
    text += "<f>u</f></R>";
    struct Case {
        const char* what;
        // `e` is the last tag with an attribute, `f` the tag after it, with none.
        void (*change)(KvXMLTag& e, KvXMLTag& f);
    };
    const Case cases[] = {
        {"name assigned", [](KvXMLTag& e, KvXMLTag&) { e.mName = "a name of its own"; }},
        {"value appended", [](KvXMLTag& e, KvXMLTag&) { e.mValue.mText += " and more"; }},
        {"attribute value changed in place",
         [](KvXMLTag& e, KvXMLTag&) { e.mAttributes[0].mValue.MakeUpper(); }},
        {"attribute name freed, then assigned",
         [](KvXMLTag& e, KvXMLTag&) {
             e.mAttributes[0].mName.Free();
             e.mAttributes[0].mName = "k2";
         }},
        {"attribute value moved in",
         [](KvXMLTag& e, KvXMLTag&) { e.mAttributes[0].mValue = KvString("a value of its own"); }},
        {"attribute added to a tag without any", [](KvXMLTag&, KvXMLTag& f) { f.AddAttribute("a", "b"); }},
        {"attribute added past the lent ones", [](KvXMLTag& e, KvXMLTag&) { e.AddAttribute("a", "b"); }},
        {"tag a reader made", [](KvXMLTag& e, KvXMLTag&) { e.AddChild(NewXMLTag("a tag a reader made")); }},
        {"name read from a stream",
         [](KvXMLTag&, KvXMLTag& f) {
             KvBinaryWriter writer;
             WriteKvString(writer, KvString("a stored name"));
             KvBinaryReader reader(writer.Bytes().data(), writer.Bytes().size());
             ReadKvString(reader, f.mName);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        KvXMLDocument document;
        ASSERT_TRUE(LoadText(document, text));
        KvXMLTag* e = document.GetRoot()->mFirstChild;
        while (e->mNextSibling->mNextSibling) {
            e = e->mNextSibling;
        }
        ASSERT_STREQ(e->FindAttribute("k")->Chars(), "v2999");
        ASSERT_EQ(e->mNextSibling->mAttributes.GetCount(), 0);
        c.change(*e, *e->mNextSibling);
    }
}

// Names are kept for the whole run, up to a limit; past it a file of endless distinct names
// still parses, each name then taking a buffer of its own.
TEST(KvXMLParser, DistinctNamesPastTheKeptLimitStillParse) {
    std::string text = "<R>";
    const int count = static_cast<int>(KvXMLTextArena::kMaxNameBytes / 16) + 2000;
    for (int i = 0; i < count; ++i) {
        text += "<n" + std::to_string(1000000 + i) + "_padding/>";
    }
    text += "</R>";
    KvXMLDocument document;
    ASSERT_TRUE(LoadText(document, text));
    int checked = 0;
    for (const KvXMLTag* child = document.GetRoot()->mFirstChild; child; child = child->mNextSibling) {
        ASSERT_EQ(std::string(child->mName.Chars()), "n" + std::to_string(1000000 + checked) + "_padding");
        ++checked;
    }
    EXPECT_EQ(checked, count);
}

TEST(DecodeXMLEntities, DecodesTheFourEntitiesOnly) {
    struct Case {
        const char* in;
        const char* out;
    };
    const Case cases[] = {
        {"&amp;&lt;&gt;&quot;", "&<>\""}, {"a&amp;lt;b", "a&lt;b"}, {"&", "&"}, {"&amp", "&amp"},
        {"&apos;&#65;", "&apos;&#65;"},   {"plain", "plain"},
    };
    for (const Case& c : cases) {
        char buffer[64];
        std::snprintf(buffer, sizeof buffer, "%s", c.in);
        const size_t length = DecodeXMLEntities(buffer, std::strlen(buffer));
        EXPECT_STREQ(buffer, c.out) << c.in;
        EXPECT_EQ(length, std::strlen(c.out));
    }
}

} // namespace
