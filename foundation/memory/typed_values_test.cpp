/*
 * Checks the typed values and the reference counting beneath them, from the exact bytes of each
 * stream to the reuse of a released record. One table of samples, TypedValueCases, drives both the
 * round trip and the cut-off body test, and a second table holds the fill answer of each getter.
 * Pools and the count of refused references belong to the whole process, so the tests compare with
 * a starting value or a lower bound where earlier tests may have left their mark. Several tests
 * expect the next Create to return the record released last, so each test must give back what it
 * takes.
 */
#include "foundation/memory/typed_values.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "foundation/streams/binary_reader.h"
#include "foundation/streams/binary_writer.h"
#include "testsupport/foundation/byte_builder.h"
#include "testsupport/foundation/log_capture.h"

namespace {

// Writes the object as a stream that does not know its class would: u16 class id, then the body.
std::vector<uint8_t> TypedValueStreamed(const KvObject& object) {
    KvBinaryWriter out;
    out.WriteU16(object.GetClassId());
    object.Write(out);
    return out.Take();
}

// The body without the class id. Comparing two values through these bytes works on any KvObject,
// with no need to know which member holds the value.
std::vector<uint8_t> TypedValueBody(const KvObject& object) {
    KvBinaryWriter out;
    object.Write(out);
    return out.Take();
}

// KvFloat2 has no creation call that takes values, and Create leaves the old ones in the record,
// so both components have to be set here.
KvFloat2* TypedValueFloat2(float a, float b) {
    KvFloat2* v = KvFloat2::Create();
    v->mValue[0] = a;
    v->mValue[1] = b;
    return v;
}

// One sample and the bytes it must become. Objects are made by functions so that the table itself
// holds no pool records, and each test creates and drops its own.
struct TypedValueCase {
    const char* name;
    std::function<KvObject*()> make;  // a value holding the sample
    std::function<KvObject*()> blank; // a value of the same class holding something else
    // Class id first, then the body; a test that wants the body alone skips 2 bytes.
    TsBytes streamed;
};

// Class ids and multi-byte values are spelled out as numbers and bytes instead of coming from the
// constants and writers under test, so a changed id or byte order fails here. -5 as a KvInt, for
// example, must be FB FF FF FF. A class added to the typed values needs a row here to be covered
// by the tests that walk this table.
std::vector<TypedValueCase> TypedValueCases() {
    // The lambdas below capture these arrays by value, because they are called after this function
    // has returned and its locals are gone.
    const float f3[3] = {0.5f, 2.0f, -8.0f};
    const float f4[4] = {1.0f, 2.0f, 3.0f, 4.0f};
    return {
        {"KvBool", [] { return KvBool::CreateWith(true); }, [] { return KvBool::CreateWith(false); },
         TsBytes().U16(1).U8(1)},
        {"KvChar", [] { return KvChar::CreateWith(-2); }, [] { return KvChar::CreateWith(7); },
         TsBytes().U16(4).U8(0xFE)},
        {"KvUChar", [] { return KvUChar::CreateWith(0xAB); }, [] { return KvUChar::CreateWith(1); },
         TsBytes().U16(5).U8(0xAB)},
        {"KvShort", [] { return KvShort::CreateWith(-2); }, [] { return KvShort::CreateWith(3); },
         TsBytes().U16(6).Raw({0xFE, 0xFF})},
        {"KvUShort", [] { return KvUShort::CreateWith(0x1234); }, [] { return KvUShort::CreateWith(9); },
         TsBytes().U16(7).Raw({0x34, 0x12})},
        {"KvInt", [] { return KvInt::CreateWith(-5); }, [] { return KvInt::CreateWith(1); },
         TsBytes().U16(8).Raw({0xFB, 0xFF, 0xFF, 0xFF})},
        {"KvUInt", [] { return KvUInt::CreateWith(0xDEADBEEF); }, [] { return KvUInt::CreateWith(1); },
         TsBytes().U16(9).Raw({0xEF, 0xBE, 0xAD, 0xDE})},
        {"KvLong", [] { return KvLong::CreateWith(0x01020304); }, [] { return KvLong::CreateWith(1); },
         TsBytes().U16(10).Raw({0x04, 0x03, 0x02, 0x01})},
        {"KvULong", [] { return KvULong::CreateWith(0x80000001u); }, [] { return KvULong::CreateWith(1); },
         TsBytes().U16(11).Raw({0x01, 0x00, 0x00, 0x80})},
        {"KvFloat", [] { return KvFloat::CreateWith(1.5f); }, [] { return KvFloat::CreateWith(0.0f); },
         TsBytes().U16(12).Raw({0x00, 0x00, 0xC0, 0x3F})},
        {"KvFloat2", [] { return TypedValueFloat2(1.0f, -2.5f); },
         [] { return TypedValueFloat2(0.0f, 0.0f); },
         TsBytes().U16(13).Raw({0x00, 0x00, 0x80, 0x3F, 0x00, 0x00, 0x20, 0xC0})},
        {"KvFloat3", [f3] { return KvFloat3::CreateFromVector(f3); },
         [] {
             // Zeros are passed explicitly: with a null pointer the record would keep its former
             // vector, which might be the very sample the read has to produce.
             const float zero[3] = {};
             return KvFloat3::CreateFromVector(zero);
         },
         TsBytes().U16(14).F32(0.5f).F32(2.0f).F32(-8.0f)},
        {"KvFloat4", [f4] { return KvFloat4::CreateFromVector(f4); },
         [] {
             // As for KvFloat3, an explicit zero vector keeps an earlier sample in a reused record
             // from passing for the result of the read.
             const float zero[4] = {};
             return KvFloat4::CreateFromVector(zero);
         },
         TsBytes().U16(15).Raw({0x00, 0x00, 0x80, 0x3F, 0x00, 0x00, 0x00, 0x40, 0x00, 0x00, 0x40, 0x40, 0x00,
                                0x00, 0x80, 0x40})},
        {"KvDouble", [] { return KvDouble::CreateWith(-2.0); }, [] { return KvDouble::CreateWith(0.0); },
         TsBytes().U16(16).Raw({0, 0, 0, 0, 0, 0, 0x00, 0xC0})},
        {"KvStr", [] { return KvStr::CreateWith("abc"); }, [] { return KvStr::CreateWith("zz"); },
         TsBytes().U16(17).U32(4).Str("abc").U8(0)},
        {"KvStr unallocated", [] { return KvStr::CreateWith(nullptr); },
         [] { return KvStr::CreateWith(nullptr); }, TsBytes().U16(17).U32(0)},
        {"KvInt64 2^32+2", [] { return KvInt64::CreateWith((int64_t{1} << 32) + 2); },
         [] { return KvInt64::CreateWith(0); }, TsBytes().U16(18).Raw({1, 0, 0, 0, 2, 0, 0, 0})},
        {"KvInt64 -2", [] { return KvInt64::CreateWith(-2); }, [] { return KvInt64::CreateWith(0); },
         TsBytes().U16(18).Raw({0xFF, 0xFF, 0xFF, 0xFF, 0xFE, 0xFF, 0xFF, 0xFF})},
        {"KvVoidPtr", [] { return KvVoidPtr::CreateWith(nullptr); },
         [] { return KvVoidPtr::CreateWith(nullptr); }, TsBytes().U16(19)},
        {"KvUIStr", [] { return KvUIStr::CreateWith(KvWString("hi")); },
         [] { return KvUIStr::CreateWith(KvWString("other")); }, TsBytes().U16(55).I32(2).Str("hi")},
    };
}

} // namespace

// Runs each sample through both directions: its bytes must match the table, and those bytes, read
// into another object, must produce the same body again.
TEST(KvTypedValue, StreamsClassIdAndBodyAndReadsBackEqual) {
    for (const TypedValueCase& c : TypedValueCases()) {
        SCOPED_TRACE(c.name);
        KvObject* value = c.make();
        // Compared as hex text so that a failure prints the differing bytes in readable form.
        EXPECT_EQ(TsHex(TypedValueStreamed(*value)), TsHex(c.streamed.Bytes()));

        // Made while value is still held, so it is a second record and not the sample handed out
        // again. For most rows it starts with other content, which shows a Read that stores
        // nothing.
        KvObject* copy = c.blank();
        KvBinaryReader in(c.streamed.Data(), c.streamed.Size(), c.name);
        // The test takes the id off the stream itself, since Read expects the reader to stand at
        // the body.
        EXPECT_EQ(in.ReadU16(), copy->GetClassId());
        copy->Read(in);
        EXPECT_TRUE(in.Ok());
        // A Read that takes too few bytes would still leave the reader good; only the position
        // shows it.
        EXPECT_TRUE(in.AtEnd());
        EXPECT_EQ(TsHex(TypedValueBody(*copy)), TsHex(TypedValueBody(*value)));
        // Each object was made with a count of 1, so this single call sends it back to its pool.
        value->RemoveRef();
        copy->RemoveRef();
    }
}

// Reads hand-made bodies and asks for the result through the getters, as a message handler would.
TEST(KvTypedValue, ReadBackValuesAnswerTheirGetters) {
    // High half 1, low half 2: 1 * 2^32 + 2 = 4294967298. Halves read the wrong way round would
    // give 2 * 2^32 + 1 = 8589934593.
    const TsBytes int64Body = TsBytes().Raw({1, 0, 0, 0, 2, 0, 0, 0});
    KvInt64* big = KvInt64::CreateWith(0);
    KvBinaryReader in64(int64Body.Data(), int64Body.Size());
    big->Read(in64);
    EXPECT_EQ(big->GetInt64(), (int64_t{1} << 32) + 2);
    big->Release();

    // The stated size may be larger than the text needs: 6 bytes hold "abc" and three zeros, and
    // the text still ends at the first zero.
    const TsBytes strBody = TsBytes().U32(6).Str("abc").Zeros(3);
    KvStr* str = KvStr::CreateWith(nullptr);
    KvBinaryReader inStr(strBody.Data(), strBody.Size());
    str->Read(inStr);
    // ASSERT and not EXPECT, because the comparison after it must not run on a null pointer.
    ASSERT_NE(str->GetStr(), nullptr);
    EXPECT_STREQ(str->GetStr(), "abc");
    str->Release();

    // The 2 characters come without an ending zero, yet the u16string built below relies on
    // finding one, so the read has to supply it.
    const TsBytes uiBody = TsBytes().I32(2).Str("ok");
    KvUIStr* ui = KvUIStr::CreateWith(KvWString());
    KvBinaryReader inUi(uiBody.Data(), uiBody.Size());
    ui->Read(inUi);
    ASSERT_NE(ui->GetUIStr(), nullptr);
    EXPECT_EQ(std::u16string(ui->GetUIStr()), u"ok");
    ui->Release();

    // A bool body is one byte: any byte but 0 reads as true and is written back as 1.
    const TsBytes boolBody = TsBytes().U8(0x02);
    // Starts as false, so the true checked below can only come from the byte 2.
    KvBool* flag = KvBool::CreateWith(false);
    KvBinaryReader inBool(boolBody.Data(), boolBody.Size());
    flag->Read(inBool);
    EXPECT_TRUE(flag->GetBool());
    EXPECT_EQ(TsHex(TypedValueBody(*flag)), "01");
    flag->Release();
}

// The pointer must stay out of the stream in both directions, and a Read in between must not
// disturb it.
TEST(KvTypedValue, VoidPtrNeitherWritesNorReadsAndKeepsItsPointer) {
    int target = 0;
    KvVoidPtr* ptr = KvVoidPtr::CreateWith(&target);
    EXPECT_TRUE(TypedValueBody(*ptr).empty());
    // Eight bytes are on offer, so a Read that wrongly took a pointer's worth of them would move
    // the position away from 0.
    const uint8_t bytes[] = {1, 2, 3, 4, 5, 6, 7, 8};
    KvBinaryReader in(bytes, sizeof bytes);
    ptr->Read(in);
    EXPECT_EQ(in.Position(), 0u);
    EXPECT_EQ(ptr->GetVoidPtr(), &target);
    ptr->Release();
}

namespace {

// Names a getter, so that a test can say which one belongs to a value and leave it out of the fill
// check.
enum class TypedValueGetter {
    VoidPtr,
    Bool,
    Char,
    UChar,
    Short,
    UShort,
    Int,
    UInt,
    Long,
    ULong,
    Int64,
    Float,
    Double,
    Str,
    UIStr,
    Float2,
    Float3,
    Float4
};

// The fill answer of every getter, for the values that are not of its class.
struct TypedValueFillAnswer {
    TypedValueGetter getter;
    const char* name;
    // True when the getter gives its fill answer for the object.
    std::function<bool(const KvObject&)> isFill;
};

// Built on the first call and kept for the rest of the run, so the returned reference stays valid.
const std::vector<TypedValueFillAnswer>& TypedValueFillAnswers() {
    using G = TypedValueGetter;
    // The expected numbers are written out, not taken from the kFill constants, so a changed
    // constant is noticed. The signed ones are the same bits read as negative: 0xCD is 205 - 256 =
    // -51, and 0xCDCD is 52685 - 65536 = -12851. Float and double are converted by value, not by
    // bit pattern: 0xCDCDCDCD is 3452816845, and the nearest float is 3452816896.
    static const std::vector<TypedValueFillAnswer> answers = {
        {G::VoidPtr, "GetVoidPtr", [](const KvObject& o) { return o.GetVoidPtr() == nullptr; }},
        {G::Bool, "GetBool", [](const KvObject& o) { return o.GetBool(); }},
        {G::Char, "GetChar", [](const KvObject& o) { return o.GetChar() == -51; }},
        {G::UChar, "GetUChar", [](const KvObject& o) { return o.GetUChar() == 0xCD; }},
        {G::Short, "GetShort", [](const KvObject& o) { return o.GetShort() == -12851; }},
        {G::UShort, "GetUShort", [](const KvObject& o) { return o.GetUShort() == 0xCDCD; }},
        {G::Int, "GetInt", [](const KvObject& o) { return o.GetInt() == -842150451; }},
        {G::UInt, "GetUInt", [](const KvObject& o) { return o.GetUInt() == 0xCDCDCDCDu; }},
        {G::Long, "GetLong", [](const KvObject& o) { return o.GetLong() == -842150451; }},
        {G::ULong, "GetULong", [](const KvObject& o) { return o.GetULong() == 0xCDCDCDCDu; }},
        {G::Int64, "GetInt64", [](const KvObject& o) { return o.GetInt64() == -3617008641903833651; }},
        {G::Float, "GetFloat", [](const KvObject& o) { return o.GetFloat() == 3452816896.0f; }},
        {G::Double, "GetDouble", [](const KvObject& o) { return o.GetDouble() == 14829735431805718528.0; }},
        // The pointer getters answer null: a handler asking the wrong value gets no stray address.
        {G::Str, "GetStr", [](const KvObject& o) { return o.GetStr() == nullptr; }},
        {G::UIStr, "GetUIStr", [](const KvObject& o) { return o.GetUIStr() == nullptr; }},
        {G::Float2, "GetFloat2", [](const KvObject& o) { return o.GetFloat2() == nullptr; }},
        {G::Float3, "GetFloat3", [](const KvObject& o) { return o.GetFloat3() == nullptr; }},
        {G::Float4, "GetFloat4", [](const KvObject& o) { return o.GetFloat4() == nullptr; }},
    };
    return answers;
}

// Uses EXPECT, so one run lists by name every getter that gives a wrong answer and does not stop
// at the first.
void ExpectFillAnswersExcept(const KvObject& o, TypedValueGetter own) {
    for (const TypedValueFillAnswer& a : TypedValueFillAnswers()) {
        if (a.getter != own) {
            EXPECT_TRUE(a.isFill(o)) << a.name;
        }
    }
}

} // namespace

// A value must answer its own getter with its content and the other 17 with their fill, so a
// handler that asks for the wrong type gets a predictable result.
TEST(KvTypedValue, EachValueAnswersOnlyItsOwnGetter) {
    using G = TypedValueGetter;
    int target = 0;
    // Serves both vector classes: KvFloat3 copies the first three floats, KvFloat4 all four.
    const float xyz[4] = {1.0f, 2.0f, 3.0f, 4.0f};
    struct GetterCase {
        KvObject* value;
        G own;
        // Takes a KvObject, so the answer is looked up through the base class as message code
        // does, including the shortcut by class id in GetFloat3.
        std::function<bool(const KvObject&)> ownAnswer;
    };
    // Samples differ from the fill answers, otherwise a getter that was not overridden would pass.
    // That is why KvBool holds false here: true is what any other class answers.
    const GetterCase cases[] = {
        {KvVoidPtr::CreateWith(&target), G::VoidPtr,
         [&](const KvObject& o) { return o.GetVoidPtr() == &target; }},
        {KvBool::CreateWith(false), G::Bool, [](const KvObject& o) { return !o.GetBool(); }},
        {KvChar::CreateWith(5), G::Char, [](const KvObject& o) { return o.GetChar() == 5; }},
        {KvUChar::CreateWith(6), G::UChar, [](const KvObject& o) { return o.GetUChar() == 6; }},
        {KvShort::CreateWith(7), G::Short, [](const KvObject& o) { return o.GetShort() == 7; }},
        {KvUShort::CreateWith(8), G::UShort, [](const KvObject& o) { return o.GetUShort() == 8; }},
        {KvInt::CreateWith(9), G::Int, [](const KvObject& o) { return o.GetInt() == 9; }},
        {KvUInt::CreateWith(10), G::UInt, [](const KvObject& o) { return o.GetUInt() == 10; }},
        {KvLong::CreateWith(11), G::Long, [](const KvObject& o) { return o.GetLong() == 11; }},
        {KvULong::CreateWith(12), G::ULong, [](const KvObject& o) { return o.GetULong() == 12; }},
        {KvInt64::CreateWith(13), G::Int64, [](const KvObject& o) { return o.GetInt64() == 13; }},
        {KvFloat::CreateWith(1.5f), G::Float, [](const KvObject& o) { return o.GetFloat() == 1.5f; }},
        {KvDouble::CreateWith(2.5), G::Double, [](const KvObject& o) { return o.GetDouble() == 2.5; }},
        {KvStr::CreateWith("s"), G::Str, [](const KvObject& o) { return std::strcmp(o.GetStr(), "s") == 0; }},
        {KvUIStr::CreateWith(KvWString("w")), G::UIStr,
         [](const KvObject& o) { return std::u16string(o.GetUIStr()) == u"w"; }},
        {TypedValueFloat2(1.0f, 2.0f), G::Float2,
         [](const KvObject& o) { return o.GetFloat2()[0] == 1.0f && o.GetFloat2()[1] == 2.0f; }},
        {KvFloat3::CreateFromVector(xyz), G::Float3,
         [](const KvObject& o) { return o.GetFloat3()[0] == 1.0f && o.GetFloat3()[2] == 3.0f; }},
        {KvFloat4::CreateFromVector(xyz), G::Float4,
         [](const KvObject& o) { return o.GetFloat4()[0] == 1.0f && o.GetFloat4()[3] == 4.0f; }},
    };
    for (const GetterCase& c : cases) {
        SCOPED_TRACE(c.value->GetClassId());
        EXPECT_TRUE(c.ownAnswer(*c.value));
        ExpectFillAnswersExcept(*c.value, c.own);
        // Drops the one reference from creation. The values of all rows exist together until their
        // turn in this loop comes.
        c.value->RemoveRef();
    }
}

// A text without storage must come back as null, not as a pointer to an empty text, so users of
// these two getters have to test for null.
TEST(KvTypedValue, UnallocatedTextsAnswerNull) {
    KvStr* str = KvStr::CreateWith(nullptr);
    EXPECT_EQ(str->GetStr(), nullptr);
    str->Release();
    KvUIStr* ui = KvUIStr::CreateWith(KvWString());
    EXPECT_EQ(ui->GetUIStr(), nullptr);
    ui->Release();
}

// Shows why a value from plain Create must be set before use: the record released last comes back
// first, with its content untouched.
TEST(KvTypedValue, ARecreatedValueIsTheSameRecordWithItsOldValue) {
    KvUShort* first = KvUShort::CreateWith(4242);
    // The count goes 1, 2, 1, 0 over these three calls, and only the last one gives the record
    // back.
    first->AddRef();
    first->RemoveRef();
    first->RemoveRef();
    // Create and not CreateWith, which would overwrite the old value this test looks for.
    KvUShort* again = KvUShort::Create();
    EXPECT_EQ(again, first);
    EXPECT_EQ(again->mValue, 4242);
    EXPECT_EQ(again->GetRefCount(), 1);
    again->Release();
}

// The names and numbers show in the memory log's growth lines. Every pool is built before the
// tests run, so it holds at least its initial blocks.
template <typename T> void ExpectTypedValuePool(const char* name, int32_t initialBlocks, int32_t perBlock) {
    const KvMemoryPool<T>& pool = T::Pool();
    EXPECT_STREQ(pool.GetName().Chars(), name);
    // A lower bound, since earlier tests may have made the pool grow; the block size and the
    // growth step are fixed and compared exactly.
    EXPECT_GE(pool.GetBlockCount(), initialBlocks) << name;
    EXPECT_EQ(pool.GetObjectsPerBlock(), perBlock) << name;
    EXPECT_EQ(pool.GetBlocksPerExtension(), 1) << name;
}

// These rows mirror the pool definitions in typed_values.cpp, so a change of size there has to be
// repeated here.
TEST(KvTypedValue, EachClassHasItsOwnNamedPool) {
    ExpectTypedValuePool<KvBool>("KvBool", 1, 16);
    ExpectTypedValuePool<KvChar>("KvChar", 2, 128);
    ExpectTypedValuePool<KvUChar>("KvUChar", 1, 16);
    ExpectTypedValuePool<KvShort>("KvShort", 1, 16);
    ExpectTypedValuePool<KvUShort>("KvUShort", 1, 64);
    ExpectTypedValuePool<KvInt>("KvInt", 1, 16);
    ExpectTypedValuePool<KvUInt>("KvUInt", 1, 16);
    ExpectTypedValuePool<KvLong>("KvLong", 1, 16);
    ExpectTypedValuePool<KvULong>("KvULong", 1, 16);
    ExpectTypedValuePool<KvInt64>("KvInt64", 1, 16);
    ExpectTypedValuePool<KvFloat>("KvFloat", 1, 16);
    ExpectTypedValuePool<KvFloat2>("KvFloat2", 1, 16);
    ExpectTypedValuePool<KvFloat3>("KvFloat3", 1, 32);
    ExpectTypedValuePool<KvFloat4>("KvFloat4", 1, 16);
    ExpectTypedValuePool<KvDouble>("KvDouble", 1, 16);
    ExpectTypedValuePool<KvStr>("KvStr", 1, 32);
    ExpectTypedValuePool<KvUIStr>("KvUIStr", 1, 16);
    ExpectTypedValuePool<KvVoidPtr>("KvVoidPtr", 1, 16);
}

// Covers both paths of the call: a given vector is copied, and a null leaves the components of the
// reused record alone.
TEST(KvTypedValue, CreateFromVectorCopiesOnlyWhenGiven) {
    const float xyz[3] = {4.0f, 5.0f, 6.0f};
    KvFloat3* v = KvFloat3::CreateFromVector(xyz);
    EXPECT_EQ(v->mValue[1], 5.0f);
    v->Release();
    // Takes back the record released just above, so the 6 checked below is left over from xyz.
    KvFloat3* reused = KvFloat3::CreateFromVector(nullptr);
    EXPECT_EQ(reused, v);
    EXPECT_EQ(reused->mValue[2], 6.0f);
    reused->Release();
}

// The count is a single byte, so the reference after the 255th has to be turned down. The test
// fills the count, goes over it twice, then lets every holder go and checks that the record is
// freed at the last one and not before.
TEST(KvObject, The256thReferenceIsRefusedInsteadOfWrapping) {
    TsLogCapture log;
    // The count of refusals covers the whole process and is not reset, so the test checks how far
    // it rises and not its value.
    const uint32_t refusedBefore = KvObject::GetRefusedAddRefCount();
    KvInt* value = KvInt::CreateWith(77);
    // Starts at 1 because creation already gave the first reference: 254 calls bring the count
    // from 1 to 255.
    for (int i = 1; i < 255; ++i) {
        ASSERT_TRUE(value->AddRef());
    }
    EXPECT_EQ(value->GetRefCount(), 255);
    EXPECT_FALSE(value->AddRef());
    // The second refusal shows that each one is counted although it adds no line to the log.
    EXPECT_FALSE(value->AddRef());
    EXPECT_EQ(value->GetRefCount(), 255);
    EXPECT_EQ(KvObject::GetRefusedAddRefCount(), refusedBefore + 2);
    // Only the first refusal of the process is logged, so the log stays readable.
    const std::string line =
        "KvObject::AddRef: reference count full (255), reference refused for class id 8\n";
    std::vector<std::string> expected;
    // If something in this process was refused earlier, the one log line has already been used up
    // and nothing is expected here.
    if (refusedBefore == 0) {
        expected.push_back(line);
    }
    EXPECT_EQ(log.Messages(), expected);

    // Every one of the 255 holders still has the value until the last lets go.
    for (int i = 0; i < 254; ++i) {
        value->RemoveRef();
    }
    EXPECT_EQ(value->GetRefCount(), 1);
    // Created while one holder is left: getting the same record here would mean it had been given
    // back too early.
    KvInt* other = KvInt::Create();
    EXPECT_NE(other, value);
    value->RemoveRef();
    // The result need not be stored: it equals value, so the Release below gives this new
    // reference back.
    EXPECT_EQ(KvInt::Create(), value);
    value->Release();
    other->Release();
}

// An extra call must find the count at 0, log it and leave the pool alone.
TEST(KvObject, AnExtraRemoveRefCannotGiveARecordBackTwice) {
    TsLogCapture log;
    KvLong* value = KvLong::CreateWith(1);
    value->RemoveRef();
    // The record's memory still belongs to the pool after the first release, so its count can be
    // read here. For an object deleted from the heap this call would touch freed memory.
    value->RemoveRef();
    EXPECT_EQ(log.Messages(),
              std::vector<std::string>{"KvObject::RemoveRef: object of class id 10 was already released\n"});
    KvLong* a = KvLong::Create();
    // If the record had been given back twice, the pool could hand it out twice, and a and b would
    // be the same object.
    KvLong* b = KvLong::Create();
    EXPECT_EQ(a, value);
    EXPECT_NE(b, a);
    a->Release();
    b->Release();
}

namespace {

// Counts destructor runs, since the object itself cannot be asked after its deletion. The test
// sets it to 0 before use.
int gHeapObjectTestDeleted = 0;

// Stands for the classes without a pool: it keeps the inherited Release, which calls delete, so it
// has to be created with new.
class HeapObjectTestValue : public KvObject {
public:
    ~HeapObjectTestValue() override { ++gHeapObjectTestDeleted; }
    uint16_t GetClassId() const override { return 200; }
};

} // namespace

// The count goes 1, 2, 1, 0; the deletion must come with the last step and happen once.
TEST(KvObject, AHeapObjectIsDeletedWhenItsLastHolderGoes) {
    gHeapObjectTestDeleted = 0;
    auto* object = new HeapObjectTestValue;
    EXPECT_EQ(object->GetRefCount(), 1);
    object->AddRef();
    object->RemoveRef();
    EXPECT_EQ(gHeapObjectTestDeleted, 0);
    object->RemoveRef();
    EXPECT_EQ(gHeapObjectTestDeleted, 1);
}

// Two different classes write into one stream, and both must give the root's text, because neither
// the object's class nor its value plays a part in Print.
TEST(KvObject, PrintWritesTheRootNameForEveryClass) {
    KvDouble* d = KvDouble::CreateWith(1.0);
    KvStr* s = KvStr::CreateWith("text");
    std::ostringstream out;
    d->Print(out);
    s->Print(out);
    EXPECT_EQ(out.str(), "KvStreamable\nKvStreamable\n");
    d->Release();
    s->Release();
}

// Cuts the last byte off each sample and reads it into a value that already holds something. The
// reader must fail and the log must name the stream; numbers and vectors must then be as before,
// while texts may be cleared.
TEST(KvTypedValue, AShortBodyFailsTheReaderAndKeepsTheOldValue) {
    for (const TypedValueCase& c : TypedValueCases()) {
        const std::vector<uint8_t>& whole = c.streamed.Bytes();
        // Two bytes are the class id alone.
        if (whole.size() <= 2) {
            continue; // KvVoidPtr has no body to cut
        }
        SCOPED_TRACE(c.name);
        // Created anew for each row, so a message left by an earlier sample cannot satisfy the
        // checks of this one.
        TsLogCapture log;
        KvObject* value = c.make();
        const std::vector<uint8_t> before = TypedValueBody(*value);
        // The body without its last byte.
        KvBinaryReader in(whole.data() + 2, whole.size() - 3, "short.bin");
        // The reader starts after the 2 id bytes and is 3 bytes shorter than the whole: a KvInt
        // gets 3 of its 4 bytes, a KvBool gets none.
        value->Read(in);
        EXPECT_TRUE(in.Failed());
        EXPECT_TRUE(log.Contains("KvBinaryReader: damaged ")) << log.Text();
        EXPECT_TRUE(log.Contains("[short.bin]")) << log.Text();
        // 17 is KvStr and 55 is KvUIStr. Their failed reads clear the text, so the old body is not
        // expected back.
        const bool clearedText = value->GetClassId() == 17 || value->GetClassId() == 55;
        if (!clearedText) {
            EXPECT_EQ(TsHex(TypedValueBody(*value)), TsHex(before));
        }
        value->RemoveRef();
    }
}

// A cleared KvStr keeps its buffer, which a reused record may have grown for an earlier text in
// the same process: its size, then zeros only.
std::vector<uint8_t> ClearedStrBody(const KvObject& value) {
    // The cast is valid only for a KvStr, so only the KvStr rows of the table below may use this
    // function.
    const uint32_t capacity = static_cast<const KvStr&>(value).mValue.Capacity();
    return TsBytes().U32(capacity).Zeros(capacity).Bytes();
}

// A cleared KvUIStr writes a count of 0 and nothing else, whatever it held before. The unused
// parameter is there to fit the same function pointer as ClearedStrBody.
std::vector<uint8_t> ClearedUIStrBody(const KvObject&) {
    return TsBytes().I32(0).Bytes();
}

// Feeds text lengths that the bytes behind them cannot satisfy: far too large, slightly too large
// (5 stated, 2 present) and negative. Each must fail the reader and leave a cleared text.
TEST(KvTypedValue, ImplausibleTextLengthsFailWithoutAllocating) {
    struct LengthCase {
        const char* name;
        std::function<KvObject*()> make;
        TsBytes body;
        // A function and not fixed bytes, because the capacity that a cleared KvStr writes is
        // known only after the read.
        std::vector<uint8_t> (*clearedBody)(const KvObject&);
    };
    const LengthCase cases[] = {
        {"KvStr huge", [] { return KvStr::CreateWith("old"); }, TsBytes().U32(0xFFFFFFF0u).Str("abc"),
         ClearedStrBody},
        {"KvStr past end", [] { return KvStr::CreateWith("old"); }, TsBytes().U32(5).Str("ab"),
         ClearedStrBody},
        {"KvUIStr negative", [] { return KvUIStr::CreateWith(KvWString("old")); },
         TsBytes().I32(-4).Str("abcd"), ClearedUIStrBody},
        {"KvUIStr huge", [] { return KvUIStr::CreateWith(KvWString("old")); },
         TsBytes().I32(0x7FFFFFFF).Str("ab"), ClearedUIStrBody},
    };
    for (const LengthCase& c : cases) {
        SCOPED_TRACE(c.name);
        TsLogCapture log;
        // Holds "old" before the read, so the comparison below also shows that the former text is
        // gone.
        KvObject* value = c.make();
        KvBinaryReader in(c.body.Data(), c.body.Size(), "damaged.bin");
        value->Read(in);
        EXPECT_TRUE(in.Failed());
        EXPECT_TRUE(log.Contains("damaged")) << log.Text();
        // Cleared, not left with a text that was never in the stream (a KvStr keeps its buffer).
        EXPECT_EQ(TsHex(TypedValueBody(*value)), TsHex(c.clearedBody(*value)));
        value->RemoveRef();
    }
}
