/*
 * Checks MotionReader's ways of filling a MotionTable: binary tracks, motion text, and the loader
 * that chooses between a text file and its cache. ConvertAxes is checked beside them. A Rig
 * supplies a two-bone skeleton, an empty table and requests that point at both, so a test looks
 * its clip up afterwards in its rig's table. Binary input is built in memory by Bmf and text comes
 * from string streams, while the Load tests use real files in a MotionFolder. A table that already
 * holds a key answers without reading, so tests that must reach the files again start a new Rig.
 */
#include "animation/files/motion_reader.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <sstream>
#include <string>

#include "animation/files/axis_convention.h"
#include "animation/motion/motion_table.h"
#include "foundation/files/file_data.h"
#include "foundation/files/file_name.h"
#include "foundation/streams/binary_reader.h"
#include "platform/files/path.h"
#include "testsupport/animation/skeleton_builder.h"
#include "testsupport/foundation/byte_builder.h"
#include "testsupport/foundation/log_capture.h"
#include "testsupport/platform/temp_dir.h"

namespace {

// A root "Body" (index 0) and its child "Arm" (index 1).
struct Rig {
    Rig() {
        TsSkeletonBuilder().Bone("Body", nullptr, {0, 0, 0}).Bone("Arm", "Body", {0, 0, 1}).Build(skeleton);
    }
    MotionReader Reader() const { return MotionReader(2, skeleton.boneCount); }
    // The request only points at this rig's table and skeleton, so the rig must outlive the read.
    // Reader option 1 reads the frames forwards; the tests below use 0 and 2 to read them
    // backwards.
    MotionReader::Request Request(const char* key, uint32_t readerOption = 1, uint32_t textOption = 0) {
        MotionReader::Request r;
        r.motions = &motions;
        r.bones = &skeleton.table;
        r.key = key;
        r.readerOption = readerOption;
        r.textOption = textOption;
        return r;
    }
    TsSkeleton skeleton;
    MotionTable motions;
};

// One bone's keys as Bmf writes them, each a frame number paired with its value. Nothing here
// checks the numbers, so a test can give an order or a frame that the reader must refuse.
struct BmfTrack {
    const char* bone;
    std::vector<std::pair<uint32_t, KvVector3>> positions;
    std::vector<std::pair<uint32_t, KvQuaternion>> rotations;
};

// Lays the bytes out as the reader takes them: version 2.0, frame count and track count, then for
// each track its bone name, position keys and rotation keys, both lists led by their length. The
// counts come from the vectors, so a file that ends too soon has to be written by hand, as the
// "cut short" case does.
TsBytes Bmf(uint32_t frames, const std::vector<BmfTrack>& tracks) {
    TsBytes b;
    b.F32(2.0f).U32(frames).U32(static_cast<uint32_t>(tracks.size()));
    for (const BmfTrack& t : tracks) {
        // The length counts the closing zero: "Body" is stored as 5, then its four letters and the
        // zero byte.
        b.U32(static_cast<uint32_t>(std::strlen(t.bone) + 1)).Str(t.bone).U8(0);
        b.U32(static_cast<uint32_t>(t.positions.size()));
        for (const auto& [frame, p] : t.positions) {
            b.U32(frame).F32(p.x).F32(p.y).F32(p.z);
        }
        b.U32(static_cast<uint32_t>(t.rotations.size()));
        for (const auto& [frame, q] : t.rotations) {
            b.U32(frame).F32(q.x).F32(q.y).F32(q.z).F32(q.w);
        }
    }
    return b;
}

bool ReadBmf(Rig& rig, MotionReader& reader, const TsBytes& bytes, const char* key,
             uint32_t readerOption = 1) {
    KvBinaryReader in(bytes.Data(), bytes.Size(), "test.bmf");
    return reader.ReadBinary(in, rig.Request(key, readerOption));
}

// The clip read under `key` keeping every `keyStep`-th frame: from the motion text when one is
// given, from the binary bytes otherwise.
const MotionClip* ReadKeepingEvery(Rig& rig, int32_t keyStep, const char* key, uint32_t readerOption,
                                   const TsBytes& bytes, const std::string* text = nullptr) {
    MotionReader reader = rig.Reader();
    MotionReader::Request request = rig.Request(key, readerOption);
    request.keyStep = keyStep;
    KvBinaryReader in(bytes.Data(), bytes.Size(), "test.bmf");
    std::istringstream textIn(text ? *text : std::string());
    // EXPECT and not ASSERT, which needs a function that returns void. A failed read therefore
    // goes on to the lookup, and the callers' own ASSERT catches the null.
    EXPECT_TRUE(text ? reader.ReadText(textIn, request) : reader.ReadBinary(in, request)) << key;
    return rig.motions.FindMotion(KvString(key));
}

// The frame must be one the clip stores, since the key record is used without a null check.
KvVector3 RootAt(const MotionClip* clip, int32_t frame) {
    return clip->GetKeyFrame(frame)->rootPosition;
}

// Keys at frames 1 and 5 are counted from the first key, so they land on frames 0 and 4. The gap
// is filled in a straight line, (8 - 4) / 4 = 1 a frame along x and the same along y, which makes
// frame 2 (6, 2, 0). Frame 5 lies past the last key and repeats it.
TEST(MotionReader, BinaryPositionsFillTheirGaps) {
    Rig rig;
    MotionReader reader = rig.Reader();
    ASSERT_TRUE(ReadBmf(rig, reader, Bmf(6, {{"Body", {{1, {4, 0, 0}}, {5, {8, 4, 0}}}, {}}}), "walk"));
    const MotionClip* clip = rig.motions.FindMotion(KvString("walk"));
    ASSERT_NE(clip, nullptr);
    const KvVector3 expected[] = {{4, 0, 0}, {5, 1, 0}, {6, 2, 0}, {7, 3, 0}, {8, 4, 0}, {8, 4, 0}};
    for (int32_t f = 0; f < 6; ++f) {
        EXPECT_EQ(RootAt(clip, f), expected[f]) << "frame " << f;
    }
    EXPECT_EQ(clip->displacement, kVector3Zero) << "no drift taken out";
    EXPECT_EQ(clip->secondVector, KvVector3(4, 0, 0));
}

// switchesA takes the drift out of x and y. With switchesB cleared, y keeps its own start and gets
// no motion offset, while x is moved to start from zero and then gets its 10. The 30 given for z
// does not show, as z comes out as read.
TEST(MotionReader, DriftSwitchesAndReversedFrames) {
    Rig rig;
    MotionReader reader = rig.Reader();
    reader.switchesA[0] = 1;
    reader.switchesA[1] = 1;
    reader.switchesB[1] = 0;
    reader.motionOffset = {10, 20, 30};
    // The root runs 3 along x and 3 along y a frame from (1, 1, 1).
    ASSERT_TRUE(ReadBmf(rig, reader, Bmf(3, {{"Body", {{0, {1, 1, 1}}, {1, {4, 4, 1}}, {2, {7, 7, 1}}}, {}}}),
                        "forward"));
    const MotionClip* forward = rig.motions.FindMotion(KvString("forward"));
    // The root goes from 1 to 7 in two steps, hence a drift of 3 a frame on both axes.
    EXPECT_EQ(forward->displacement, KvVector3(3, 3, 0));
    // x: p - first - (j - 1) drift + offset; y: p - (j - 1) drift; z as read.
    EXPECT_EQ(RootAt(forward, 0), KvVector3(1 - 1 + 3 + 10, 1 + 3, 1));
    // This is x = 13 and y = 4, the same as at frame 0: with its drift taken out, the root stays
    // in place.
    EXPECT_EQ(RootAt(forward, 2), KvVector3(7 - 1 - 3 + 10, 7 - 3, 1));

    // The same reader goes on with option 2, which takes the frames from last to first. The
    // switches and the offset are still set on it.
    ASSERT_TRUE(ReadBmf(rig, reader, Bmf(3, {{"Body", {{0, {1, 1, 1}}, {1, {4, 4, 1}}, {2, {7, 7, 1}}}, {}}}),
                        "backward", 2));
    const MotionClip* backward = rig.motions.FindMotion(KvString("backward"));
    EXPECT_EQ(backward->displacement, KvVector3(-3, -3, 0)) << "reversed, the drift turns round";
    EXPECT_EQ(RootAt(backward, 0), RootAt(forward, 2)) << "frame 0 holds the last frame";
}

// First a lone key must serve a whole clip; then each damaged file must be refused and leave no
// clip under its key.
TEST(MotionReader, BinaryRotationsAndFailures) {
    Rig rig;
    MotionReader reader = rig.Reader();
    const KvQuaternion turn(0, 0, 1, 0);
    ASSERT_TRUE(ReadBmf(rig, reader, Bmf(4, {{"Arm", {}, {{0, turn}}}}), "turn"));
    const MotionClip* clip = rig.motions.FindMotion(KvString("turn"));
    for (int32_t f = 0; f < 4; ++f) {
        KvQuaternion q;
        ASSERT_TRUE(clip->GetKeyFrame(f)->GetRotation(1, q));
        EXPECT_EQ(q, turn) << "frame " << f << ": the last key holds on";
    }

    TsLogCapture log;
    // The text in logged is a part of the message the refusal must log. Null asks for no message,
    // as with the wrong version.
    struct Case {
        const char* what;
        TsBytes bytes;
        const char* logged;
    };
    // Frame 4000000000 does not fit an int32_t: taken as signed it would be -294967296 and slip
    // under a check that only looks past the end. The keys 3 and 1 both lie within the 4 frames,
    // so only their order can get them refused.
    const Case cases[] = {
        {"one frame", Bmf(1, {}), "holds no motion of 2 to"},
        {"more frames than a motion holds", Bmf(MotionReader::kMaxFrames + 1, {}),
         "holds no motion of 2 to 8192 frames"},
        {"a bone the skeleton lacks", Bmf(4, {{"Tail", {}, {}}}),
         "moves the bone Tail that the skeleton lacks"},
        {"a key past the clip", Bmf(4, {{"Body", {{4000000000u, {1, 1, 1}}}, {}}}), "outside its frames"},
        {"a key before the one before", Bmf(4, {{"Body", {{3, {1, 1, 1}}, {1, {1, 1, 1}}}, {}}}),
         "outside its frames"},
        {"a rotation key past the clip", Bmf(4, {{"Arm", {}, {{9, turn}}}}), "outside its frames"},
        {"cut short", TsBytes().F32(2.0f).U32(4).U32(3), "damaged BMF tracks"},
        {"another version", TsBytes().F32(1.0f).U32(4).U32(0), nullptr},
    };
    for (const Case& c : cases) {
        // Several cases expect the same words, "outside its frames", so a message left from an
        // earlier case would satisfy a later one.
        log.Clear();
        MotionReader fresh = rig.Reader();
        EXPECT_FALSE(ReadBmf(rig, fresh, c.bytes, "bad")) << c.what;
        EXPECT_EQ(rig.motions.FindMotion(KvString("bad")), nullptr) << c.what;
        if (c.logged) {
            EXPECT_TRUE(log.Contains(c.logged)) << c.what << ": " << log.Text();
        }
    }
}

// A clip keeping one frame in four stores at those frames exactly what one keeping every frame
// does, played forwards or backwards, and an in-between is the arc's point between its keys.
TEST(MotionReader, AClipKeepingEveryFourthFrameStoresTheSameRotationsThere) {
    // All three are unit quaternions; for k12 the squares give 0.2304 + 0.36 + 0.4096 = 1. The
    // keys sit at 0, 5 and 12 while the kept frames are 0, 4, 8 and 12, so frames 4 and 8 fall
    // inside the gaps and have to be interpolated.
    const KvQuaternion k0(0, 0, 0, 1);
    const KvQuaternion k5(0, 0, 0.6f, 0.8f);
    const KvQuaternion k12(0.48f, 0, 0.6f, 0.64f);
    const TsBytes bytes = Bmf(13, {{"Arm", {}, {{0, k0}, {5, k5}, {12, k12}}}});
    for (const uint32_t readerOption : {1u, 0u}) {
        Rig rig;
        const MotionClip* every = ReadKeepingEvery(rig, 1, "every", readerOption, bytes);
        const MotionClip* fourth = ReadKeepingEvery(rig, 4, "fourth", readerOption, bytes);
        ASSERT_TRUE(every && fourth);
        for (int32_t f = 0; f < 13; f += 4) {
            KvQuaternion kept, full;
            ASSERT_TRUE(fourth->GetKeyFrame(f)->GetRotation(1, kept)) << f;
            ASSERT_TRUE(every->GetKeyFrame(f)->GetRotation(1, full)) << f;
            EXPECT_EQ(kept, full) << "frame " << f << ", reader option " << readerOption;
        }
        KvQuaternion between, expected;
        // Frame 2 lies two fifths of the way from the key at 0 to the key at 5. Read backwards, 13
        // frames put source frame f at 12 - f, so the same point is found at frame 10.
        QuaternionSlerp(expected, k0, k5, 2.0f / 5.0f);
        ASSERT_TRUE(every->GetKeyFrame(readerOption == 1 ? 2 : 10)->GetRotation(1, between));
        EXPECT_EQ(between, expected) << "reader option " << readerOption;
    }
}

// Frames between stored keys are passed over without their rotations being worked out: a clip
// keeping every n-th frame, read either way round, from either form, must hold there the very
// bits one keeping every frame holds, whatever gaps, tails and steps meet.
TEST(MotionReader, AClipKeepingEveryNthFrameHoldsThereWhatOneKeepingEveryFrameHolds) {
    const KvQuaternion a(0, 0, 0, 1);
    const KvQuaternion b(0, 0, 0.6f, 0.8f);
    const KvQuaternion c(0.48f, 0, 0.6f, 0.64f);
    const KvQuaternion d(-0.6f, 0, 0, 0.8f);
    struct Case {
        uint32_t frames;
        int32_t keyStep;
        std::vector<std::pair<uint32_t, KvQuaternion>> keys;
    };
    // Forwards, the 17-frame case keeps frames 0, 5, 10 and 15, the last two of them past its
    // final key at 9. With a step of 8 over 7 frames, only frame 0 is compared.
    const Case cases[] = {
        {13, 3, {{0, a}, {5, b}, {12, c}}},
        // The last key well before the end: the tail repeats it.
        {17, 5, {{0, a}, {4, b}, {9, c}}},
        // Gaps of one and two frames that keep no in-between, a step past the end.
        {11, 4, {{0, a}, {1, b}, {3, c}, {4, d}, {10, a}}},
        {7, 8, {{2, b}, {6, c}}},
        {9, 2, {{3, d}}},
        // No key at all: every frame the identity.
        {10, 3, {}},
    };
    for (const Case& test : cases) {
        for (const bool text : {false, true}) {
            // In the text form a rotation key is relative to the one before, so these keys do not
            // make the same clip as the binary ones. Each form is compared only with itself, which
            // also makes the six decimals of std::to_string harmless: both clips read the same
            // digits.
            std::string notText = "AnimationSequence {\n" + std::to_string(test.frames) +
                                  "\nTransformController Arm {\nPositionKeys { 0 }\nRotationKeys { " +
                                  std::to_string(test.keys.size());
            for (const auto& [frame, q] : test.keys) {
                notText += " " + std::to_string(frame) + " " + std::to_string(q.x) + " " +
                           std::to_string(q.y) + " " + std::to_string(q.z) + " " + std::to_string(q.w);
            }
            notText += " }\n}\n}\n";
            const TsBytes bytes = Bmf(test.frames, {{"Arm", {}, test.keys}});
            for (const uint32_t readerOption : {1u, 0u}) {
                Rig rig;
                const std::string* form = text ? &notText : nullptr;
                const MotionClip* every = ReadKeepingEvery(rig, 1, "every", readerOption, bytes, form);
                const MotionClip* kept =
                    ReadKeepingEvery(rig, test.keyStep, "kept", readerOption, bytes, form);
                ASSERT_TRUE(every && kept) << test.frames;
                for (int32_t f = 0; f < static_cast<int32_t>(test.frames); f += test.keyStep) {
                    KvQuaternion got, full;
                    ASSERT_TRUE(kept->GetKeyFrame(f)->GetRotation(1, got)) << f;
                    ASSERT_TRUE(every->GetKeyFrame(f)->GetRotation(1, full)) << f;
                    // Compared byte by byte, because float equality takes 0 and -0 as equal and
                    // would miss that difference in the bits.
                    EXPECT_EQ(std::memcmp(&got, &full, sizeof got), 0)
                        << test.frames << " frames, step " << test.keyStep << ", frame " << f
                        << ", reader option " << readerOption << (text ? ", text" : ", binary");
                }
            }
        }
    }
}

// The rig's skeleton has no Tail, yet this text must load, whereas the binary reader refuses a
// file that moves an unknown bone. Body's key at frame 0 lies well away from the other two, so it
// would show in the clip if it were not left out.
const char* kWalkText = R"(// exported
AnimationSequence {
  4
  TransformController Tail { PositionKeys { 1 0 9 9 9 } RotationKeys { 0 } }
  TransformController Body {
    PositionKeys { 3  0 5 5 5  1 1 0 0  3 3 0 0 }
    RotationKeys { 0 }
  }
  TransformController Arm {
    PositionKeys { 0 }
    RotationKeys { 2  0 0 0 0 1  1 0 0 1 0 }
  }
}
)";

TEST(MotionReader, TextMotion) {
    Rig rig;
    MotionReader reader = rig.Reader();
    std::istringstream text(kWalkText);
    ASSERT_TRUE(reader.ReadText(text, rig.Request("walk")));
    const MotionClip* clip = rig.motions.FindMotion(KvString("walk"));
    ASSERT_NE(clip, nullptr);
    EXPECT_EQ(clip->length, 4);
    // The key at frame 0 is left out: 1 and 3 make frames 0 to 2, the last one holds.
    EXPECT_EQ(RootAt(clip, 0), KvVector3(1, 0, 0));
    // Halfway between the keys at 1 and 3: (1 + 3) / 2 = 2.
    EXPECT_EQ(RootAt(clip, 1), KvVector3(2, 0, 0));
    EXPECT_EQ(RootAt(clip, 2), KvVector3(3, 0, 0));
    EXPECT_EQ(RootAt(clip, 3), KvVector3(3, 0, 0));
    // The second rotation key is relative to the first, and lands on frame 0.
    KvQuaternion q;
    ASSERT_TRUE(clip->GetKeyFrame(0)->GetRotation(1, q));
    // The first key is the identity, so the second, taken relative to it, comes out unchanged.
    EXPECT_EQ(q, KvQuaternion(0, 0, 1, 0));

    // The other text form names its bones with one character more and carries scale keys.
    std::istringstream mot(R"(AnimationSequence seq_name { 2
  TransformController { Body: PositionKeys { 1 1 6 0 0 } RotationKeys { 0 } ScaleKeys { 1 1 1 1 1 0 0 0 1 } }
})");
    MotionReader motReader = rig.Reader();
    // Text option 1 selects this form. Its single position key at frame 1 lands on frame 0, as in
    // the first form.
    ASSERT_TRUE(motReader.ReadText(mot, rig.Request("mot", 1, 1)));
    EXPECT_EQ(RootAt(rig.motions.FindMotion(KvString("mot")), 0), KvVector3(6, 0, 0));
}

// The cases break at different points: at the frame count, inside an open controller, before any
// sequence, and at a key whose frame 90 lies outside the 4 frames.
TEST(MotionReader, AFailedTextLoadLeavesNoClip) {
    Rig rig;
    struct Case {
        const char* what;
        const char* text;
    };
    const Case cases[] = {
        {"one frame",
         "AnimationSequence s { 1 TransformController Body { PositionKeys { 0 } RotationKeys { 0 } } }"},
        {"cut inside a controller",
         "AnimationSequence s { 4 TransformController Body { PositionKeys { 1 1 0 0 0 } "},
        {"no sequence", "TransformController Body { }"},
        {"a key past the clip",
         "AnimationSequence s { 4 TransformController Body { PositionKeys { 1 90 0 0 0 } "
         "RotationKeys { 0 } } }"},
    };
    for (const Case& c : cases) {
        MotionReader reader = rig.Reader();
        std::istringstream text(c.text);
        EXPECT_FALSE(reader.ReadText(text, rig.Request("broken"))) << c.what;
        EXPECT_EQ(rig.motions.FindMotion(KvString("broken")), nullptr) << c.what << ": no half-filled clip";
    }
    // An empty table also rules out a clip left behind under some other key.
    EXPECT_EQ(rig.motions.GetCount(), 0u);
}

// The input components all differ, so each swap and sign shows. Conventions 0, 1 and 3 mirror
// space, and a mirrored rotation turns the other way: its axis is mapped like a vector and then
// negated. Convention 0 takes (1, 2, 3) to (-1, 3, -2), so the rotation's axis part becomes (1,
// -3, 2) while w stays 4. Convention 7 leaves vectors alone and gives the conjugate, which for a
// unit quaternion is the inverse rotation.
TEST(MotionReader, AxisConventions) {
    struct Case {
        uint32_t convention;
        KvVector3 vector;
        KvQuaternion rotation;
    };
    const Case cases[] = {{0, {-1, 3, -2}, {1, -3, 2, 4}},
                          {1, {1, -2, 3}, {-1, 2, -3, 4}},
                          {2, {1, 2, 3}, {1, 2, 3, 4}},
                          {3, {-2, -1, 3}, {2, 1, -3, 4}},
                          {7, {1, 2, 3}, {-1, -2, -3, 4}}};
    for (const Case& c : cases) {
        EXPECT_EQ(ConvertAxes(c.convention, KvVector3(1, 2, 3)), c.vector) << c.convention;
        EXPECT_EQ(ConvertAxes(c.convention, KvQuaternion(1, 2, 3, 4)), c.rotation) << c.convention;
    }
}

// The files of one motion in a temporary motion folder.
struct MotionFolder {
    // The closing separator is needed because file names are appended straight to this string.
    std::string Dir() const { return PlatGamePath(dir.Path()) + "\\"; }
    // Each call makes a new reader, so one load can affect the next only through the rig's table,
    // the files, or what is remembered outside the reader. With an empty alias, name is the
    // table's key.
    bool Load(Rig& rig, const char* name, bool writeCache, const char* alias = "") {
        MotionReader reader = rig.Reader();
        return reader.Load(KvString(Dir().c_str()), KvString(name), &rig.motions, &rig.skeleton.table, 1,
                           KvString(alias), 0, writeCache, 1, 0, 0);
    }
    // Moves the file's time back from its present value, so repeated calls add up. This gives
    // files a clear order in age without waiting for the clock.
    void Age(const char* file, int seconds) {
        const auto path = std::filesystem::path(dir.File(file));
        std::filesystem::last_write_time(path, std::filesystem::last_write_time(path) -
                                                   std::chrono::seconds(seconds));
    }
    TsTempDir dir;
};

// The blocks share one folder and depend on their order: each starts from the files and ages the
// one before it left.
TEST(MotionReader, CacheAgainstItsTextFile) {
    MotionFolder folder;
    folder.dir.Write("walk.not", kWalkText);
    {
        Rig rig;
        ASSERT_TRUE(folder.Load(rig, "walk", true));
        const std::string cache = folder.dir.Read("walk.dam");
        ASSERT_GE(cache.size(), 4u);
        // The cache opens with its version, a float stored low byte first.
        EXPECT_EQ(TsHex(std::vector<uint8_t>(cache.begin(), cache.begin() + 4)), "52 B8 AE 3F");
        // A motion in the table reads no file, whichever character asks.
        std::filesystem::remove(folder.dir.File("walk.not"));
        std::filesystem::remove(folder.dir.File("walk.dam"));
        EXPECT_TRUE(folder.Load(rig, "walk", false));
    }
    folder.dir.Write("walk.not", kWalkText);
    {
        // A fresh cache is read: a text file that no longer parses is not needed.
        Rig rig;
        // Writes a new walk.dam from the good text. The text is then replaced by garbage and set
        // 100 seconds back, which leaves the cache the newer of the two. A second rig does the
        // reading because this one already holds "walk".
        ASSERT_TRUE(folder.Load(rig, "walk", true));
        folder.dir.Write("walk.not", "garbage");
        folder.Age("walk.not", 100);
        Rig again;
        EXPECT_TRUE(folder.Load(again, "walk", false));
        EXPECT_EQ(again.motions.FindMotion(KvString("walk"))->length, 4);
    }
    {
        // A cache older than its text file is skipped.
        folder.Age("walk.dam", 1000);
        // The cache now lies about 1000 seconds back and the garbage only about 100, so the text
        // counts as the newer file.
        Rig rig;
        EXPECT_FALSE(folder.Load(rig, "walk", false)) << "the newer text file is read, and fails";
        // With a text file that reads, the stale cache is written again.
        folder.dir.Write("walk.not", kWalkText);
        folder.Age("walk.dam", 1000);
        Rig again;
        ASSERT_TRUE(folder.Load(again, "walk", true));
        KvFileName cache((folder.Dir() + "walk.dam").c_str());
        EXPECT_FALSE(cache.IsOlderThan(KvFileName((folder.Dir() + "walk.not").c_str())));
    }
    {
        // An alias names the table's key and the cache.
        folder.dir.Write("walk.not", kWalkText);
        Rig rig;
        ASSERT_TRUE(folder.Load(rig, "walk", true, "stroll"));
        EXPECT_NE(rig.motions.FindMotion(KvString("stroll")), nullptr);
        EXPECT_TRUE(std::filesystem::exists(folder.dir.File("stroll.dam")));
    }
}

TEST(MotionReader, AMotionMissingDuringALoadIsLookedForOnceInThatLoad) {
    MotionFolder folder;
    KvFileData own;
    KvFileData* files = GetFileData();
    ASSERT_NE(files, nullptr);
    Rig rig;
    // The file layer's BeginLoad and EndLoad bound the time during which a miss is remembered.
    files->BeginLoad();
    EXPECT_FALSE(folder.Load(rig, "walk", false));
    folder.dir.Write("walk.not", kWalkText);
    // Written beside the file layer: tell it, as its own writes do, so that only the miss the
    // motions remember keeps the file unseen.
    PlatForgetFileSnapshot();
    EXPECT_FALSE(folder.Load(rig, "walk", false))
        << "the next character of the load searches no folder again";
    // The alias makes this a different request, so the miss remembered for "walk" does not answer
    // it and the file written meanwhile is found.
    EXPECT_TRUE(folder.Load(rig, "walk", false, "stroll")) << "another request is looked for on its own";
    files->EndLoad();
    EXPECT_TRUE(folder.Load(rig, "walk", false)) << "outside a load every request looks";

    // The first rig holds "walk" by now and would answer without looking, so the second half needs
    // an empty table.
    Rig next;
    std::filesystem::remove(folder.dir.File("walk.not"));
    files->BeginLoad();
    EXPECT_FALSE(folder.Load(next, "walk", false));
    folder.dir.Write("walk.not", kWalkText);
    // No EndLoad comes first: beginning a load must be enough by itself to drop the misses of the
    // one before.
    files->BeginLoad();
    EXPECT_TRUE(folder.Load(next, "walk", false)) << "a new load looks again";
    files->EndLoad();
}

// The bytes carry the current version and a clip written by its own Write, so the single frame is
// what must get the cache refused.
TEST(MotionReader, AShortCacheClipFails) {
    Rig rig;
    MotionClip one(0, 1, 0);
    one.AllocateKeys(1, 2);
    KvBinaryWriter bytes;
    bytes.WriteF32(MotionReader::kCacheVersion);
    one.Write(bytes);
    KvBinaryReader in(bytes.Data(), bytes.Size(), "one.dam");
    MotionReader reader = rig.Reader();
    EXPECT_FALSE(reader.ReadCache(in, rig.Request("one")));
    EXPECT_EQ(rig.motions.GetCount(), 0u);
}

} // namespace
