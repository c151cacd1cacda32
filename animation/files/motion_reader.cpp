/*
 * Turns a motion stored as sparse keys into a clip with data for a run of frames, and registers it
 * in the shared motion table. Load tries the binary file, then the cache, then the text file,
 * moving on when one of the first two fails. The binary and text readers share a path: set the
 * frame count, allocate a clip of that size, collect one bone's keys, then bake them, filling the
 * gaps between keys. The cache holds a clip already baked and bypasses that path. The frame count
 * is state on the reader, so it must be set before a clip is allocated or a track baked.
 */
#include "animation/files/motion_reader.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>

#include "animation/files/axis_convention.h"
#include "animation/motion/motion_table.h"
#include "foundation/diagnostics/log_stream.h"
#include "foundation/files/file_data.h"
#include "foundation/files/file_name.h"
#include "foundation/files/mapped_file.h"
#include "foundation/streams/binary_reader.h"
#include "foundation/streams/binary_writer.h"
#include "foundation/text/stream_tokenizer.h"
#include "platform/files/path.h"
#include "platform/files/read_file.h"

namespace {
// Compares only as many characters as the tag has, so a token that goes on after the tag still
// matches.
bool TokenStartsWith(const char* token, const char* tag) {
    return std::strncmp(token, tag, std::strlen(tag)) == 0;
}

// The leading decimal integer of a token, 0 without one.
int64_t TokenInt(const char* token) {
    // strtoll stops at its own limits and the clamp narrows the result to 32 bits: 9999999999
    // becomes 2147483647. Later sums and products in int64_t then have room to spare.
    const long long value = std::strtoll(token, nullptr, 10);
    return value < INT32_MIN ? INT32_MIN : (value > INT32_MAX ? INT32_MAX : value);
}

float TokenNum(const char* token) {
    return std::strtof(token, nullptr);
}

KvVector3 ScaleMotionVector(const KvVector3& a, const KvVector3& b) {
    return {a.x * b.x, a.y * b.y, a.z * b.z};
}

// Returning a reference lets a caller assign one axis by index. An index other than 0 or 1 means
// z.
float& MotionAxis(KvVector3& v, int a) {
    return a == 0 ? v.x : (a == 1 ? v.y : v.z);
}
float MotionAxis(const KvVector3& v, int a) {
    return a == 0 ? v.x : (a == 1 ? v.y : v.z);
}
} // namespace

MotionReader::MotionReader(uint32_t axisConvention, int32_t boneCount)
    : mAxisConvention(axisConvention), mBoneCount(boneCount) {}

// Takes its size from mFrameCount, so SetFrameCount must have succeeded first. The caller owns the
// clip until it moves it into the motion table.
std::unique_ptr<MotionClip> MotionReader::NewClip(const Request& request) const {
    auto clip = std::make_unique<MotionClip>(request.clipTag, request.keyStep, request.keyOption);
    clip->name = request.key;
    clip->AllocateKeys(mFrameCount, mBoneCount);
    return clip;
}

// The limits are inclusive: 8192 frames of 512 bones make exactly 4194304 rotations and pass, 513
// bones do not. On failure mFrameCount keeps its earlier value.
bool MotionReader::SetFrameCount(int64_t frames) {
    // A motion of fewer than two frames has no drift to measure; one of too many would take
    // the memory of every other.
    if (frames < 2 || frames > kMaxFrames || frames * (mBoneCount < 1 ? 1 : mBoneCount) > kMaxRotations) {
        return false;
    }
    mFrameCount = static_cast<int32_t>(frames);
    return true;
}

// Expands the keys into one position per source frame in s, measures the drift over the whole
// track, then writes the clip's keys with that drift taken out of the chosen axes. It takes two
// passes because the drift depends on the last frame. False means a key out of order or range, or
// a position the clip refused.
bool MotionReader::BakePositions(MotionClip& clip, const std::vector<PositionKey>& keys, bool text,
                                 const Request& request) const {
    const int64_t n = mFrameCount;
    std::vector<KvVector3> s(static_cast<size_t>(n));
    int64_t current = 0;
    int64_t lastFrame = 0;
    KvVector3 previous;
    for (const PositionKey& key : keys) {
        // Text positions count from frame 1, which fills slot 0, so a key at frame 0 has no slot
        // of its own.
        if (text && key.frame == 0) {
            continue;
        }
        // A key past the clip or before the one before would send the gap below round for ever.
        if (key.frame < lastFrame || key.frame > n) {
            return false;
        }
        lastFrame = key.frame;
        if (current > 0 && current < n) {
            previous = s[static_cast<size_t>(current - 1)];
        }
        const int64_t gap = key.frame - current;
        // Take text keys at frames 1 and 5. After the first, current is 1 and gap is 4, so slots
        // 1, 2 and 3 get 1/4, 2/4 and 3/4 of the way, and the second key goes into slot 4.
        for (int64_t i = 1; i < gap; ++i, ++current) {
            if (current < n) {
                s[static_cast<size_t>(current)] =
                    previous +
                    DivideVector3((key.position - previous) * static_cast<float>(i), static_cast<float>(gap));
            }
        }
        // A repeated frame number still moves current on by one, so current can pass n although
        // key.frame cannot. This test and the one in the loop keep the writes inside s.
        if (current < n) {
            s[static_cast<size_t>(current)] = key.position;
        }
        ++current;
    }
    // Frames after the last key hold its position.
    for (int64_t f = current; f < n; ++f) {
        s[static_cast<size_t>(f)] = current > 0 ? s[static_cast<size_t>(current - 1)] : KvVector3();
    }

    const KvVector3 first = s.front();
    // The average movement per frame, over the n - 1 steps between n frames. The minimum of two
    // frames keeps the divisor above zero.
    const KvVector3 drift = DivideVector3(s.back() - first, static_cast<float>(n - 1));
    clip.secondVector = first;
    KvVector3 displacement;
    for (int a = 0; a < 3; ++a) {
        if (switchesA[a] == 1) {
            MotionAxis(displacement, a) = MotionAxis(drift, a);
        }
    }
    // Played backwards the motion travels the other way, so the displacement changes sign.
    clip.displacement = request.readerOption == 1 ? displacement : -displacement;
    for (int64_t k = 0; k < n; ++k) {
        // k is the key being written and j the source frame it comes from: with n = 5 in reverse,
        // key 0 takes frame 4.
        const int64_t j = request.readerOption == 1 ? k : n - 1 - k;
        KvVector3 p = s[static_cast<size_t>(j)];
        for (int a = 0; a < 3; ++a) {
            if (switchesA[a] != 1) {
                continue;
            }
            // The amount removed follows the source frame j, not k, so reversing the clip does not
            // change what a frame loses. For x = 0, 2, 4, 6, 8 the drift is 2: frame 4 loses 6,
            // frame 1 loses nothing and frame 0 gains 2, which leaves 2 in all five frames before
            // motionOffset.
            const float along = (static_cast<float>(j) - 1.0f) * MotionAxis(drift, a);
            if (switchesB[a] == 1) {
                MotionAxis(p, a) =
                    MotionAxis(p, a) - MotionAxis(first, a) - along + MotionAxis(motionOffset, a);
            } else {
                MotionAxis(p, a) = MotionAxis(p, a) - along;
            }
        }
        if (!clip.SetKeyPosition(static_cast<int32_t>(k), p)) {
            return false;
        }
    }
    return true;
}

// Writes one bone's rotations straight into the clip, walking the source frames in file order and
// interpolating between neighbouring keys. current counts in the keys' own numbering; the helpers
// below turn it into a clip frame, so the main loop need not know about reversal.
bool MotionReader::BakeRotations(MotionClip& clip, int32_t boneIndex, const std::vector<RotationKey>& keys,
                                 bool text, const Request& request) const {
    const int64_t n = mFrameCount;
    // c is a source frame, mirrored in reverse: with n = 100, frame 5 is stored at 94. A frame
    // outside the clip gives false, which ends the bake.
    auto store = [&](int64_t c, const KvQuaternion& q) {
        const int64_t frame = request.readerOption == 1 ? c : n - 1 - c;
        return frame >= 0 && frame < n && clip.SetKeyRotation(static_cast<int32_t>(frame), boneIndex, q);
    };
    const auto skipped = [&](int64_t c) {
        const int64_t frame = request.readerOption == 1 ? c : n - 1 - c;
        return frame >= 0 && frame < n && clip.SkipsFrame(static_cast<int32_t>(frame));
    };
    // From a skipped frame, the steps to the next frame that is not: the next stored key frame,
    // or the clip's end, whichever comes first. Every frame passed over is one the clip drops.
    const int64_t step = clip.GetKeyStep();
    // Call this only for a skipped frame. With a step of 4 and n = 100, frame 5 gives 3 going
    // forward, to reach 8; in reverse it is clip frame 94 and gives 2, to reach 92. For a clip
    // frame already on the step the reverse result is 0, and the loops below would stop advancing.
    const auto framesToKept = [&](int64_t c) {
        if (request.readerOption == 1) {
            return std::min(step - c % step, n - c);
        }
        return (n - 1 - c) % step;
    };
    KvQuaternion previous;
    int64_t current = 0;
    int64_t lastFrame = 0;
    bool first = true;
    for (const RotationKey& key : keys) {
        if (key.frame < lastFrame || key.frame > n) {
            return false;
        }
        lastFrame = key.frame;
        KvQuaternion q = key.rotation;
        // The first text key is the starting rotation: it is kept as the base for the next key and
        // its frame number does not place it. With current at 1, filling begins at text frame 1,
        // which is clip frame 0. If no other key follows, the loop at the end spreads this one
        // over the clip.
        if (text && first) {
            // Later text keys are relative to the one before.
            previous = q;
            current = 1;
            first = false;
            continue;
        }
        if (text) {
            // previous holds the accumulated rotation, not the last key as read, so a text key
            // builds on all those before it. Quaternion products do not commute, so the operand
            // order matters.
            QuaternionMultiply(q, q, previous);
        }
        // Text frame 1 is source frame 0, while binary frames already count from 0.
        const int64_t shift = text ? 1 : 0;
        const int64_t gap = key.frame - current;
        // Most clips keep one frame in four: the in-betweens of the others are never stored, and
        // a gap that keeps none of them needs no arc at all.
        std::optional<KvSlerpArc> arc;
        for (int64_t i = 0; i < gap;) {
            const int64_t c = current - shift;
            if (skipped(c)) {
                // The jump is capped at the key, or current would run past it and misplace what
                // follows. i and current move together, so later fractions come out as if no frame
                // had been passed over.
                const int64_t over = std::min(framesToKept(c), gap - i);
                i += over;
                current += over;
                continue;
            }
            // Both ends stay the same throughout a gap, so one arc serves all its frames.
            if (!arc) {
                arc.emplace(previous, q);
            }
            KvQuaternion between;
            // For binary keys at 0 and 5, current is 1 and gap is 4, so frames 1 to 4 get 1/5 to
            // 4/5. The divisor is gap + 1 because the key itself is the last step.
            arc->At(between, static_cast<float>(i + 1) / static_cast<float>(gap + 1));
            if (!store(c, between)) {
                return false;
            }
            ++i;
            ++current;
        }
        // A binary key may carry frame n, one past the last frame. It shapes the gap before it but
        // is not stored.
        if (current - shift < n && !store(current - shift, q)) {
            return false;
        }
        ++current;
        previous = q;
    }
    // Text keys land one frame early; with no key at all every frame is the identity.
    for (int64_t c = text && current > 0 ? current - 1 : current; c < n;) {
        if (skipped(c)) {
            c += framesToKept(c);
            continue;
        }
        if (!store(c, previous)) {
            return false;
        }
        ++c;
    }
    return true;
}

// Keeps the clip to itself until the last track has baked, so an early return discards it and the
// table receives only a finished clip. A bone the skeleton lacks fails the whole file, whereas the
// text reader reads past such a bone.
bool MotionReader::ReadBinary(KvBinaryReader& in, const Request& request) {
    const float version = in.ReadF32();
    if (!in.Ok() || version != kBinaryVersion || !request.motions || !request.bones) {
        return false;
    }
    if (!SetFrameCount(in.ReadU32()) || !in.Ok()) {
        KvLog("MotionReader: [", in.Source(), "] holds no motion of 2 to ", kMaxFrames, " frames");
        return false;
    }
    std::unique_ptr<MotionClip> clip = NewClip(request);
    const uint32_t tracks = in.ReadU32();
    // A track is at least its name and two key counts.
    if (!in.CheckCount(tracks, 12, kMaxKeys)) {
        in.ReportDamage("BMF tracks");
        return false;
    }
    std::vector<PositionKey> positions;
    std::vector<RotationKey> rotations;
    // One name buffer for every track: bone names are short, so it seldom grows.
    KvString boneName;
    for (uint32_t t = 0; t < tracks; ++t) {
        ReadKvString(in, boneName);
        const SkeletonBone* bone = in.Ok() ? request.bones->Get(boneName) : nullptr;
        if (!bone) {
            if (in.Ok()) {
                KvLog("MotionReader: [", in.Source(), "] moves the bone ", boneName,
                      " that the skeleton lacks");
            }
            return false;
        }
        const uint32_t positionCount = in.ReadU32();
        // A position key takes 16 bytes: a frame number and three coordinates of 4 bytes each.
        if (!in.CheckCount(positionCount, 16, kMaxKeys)) {
            in.ReportDamage("BMF position keys");
            return false;
        }
        positions.clear();
        // The count is checked against the bytes left: the buffers, kept across tracks, grow once to
        // the longest track instead of key by key.
        positions.reserve(positionCount);
        for (uint32_t k = 0; k < positionCount; ++k) {
            const int64_t frame = in.ReadU32();
            KvVector3 p;
            ReadVector3(in, p);
            // Axes are converted before scaling, so the components of scale refer to the converted
            // axes.
            positions.push_back({frame, ScaleMotionVector(ConvertAxes(mAxisConvention, p), scale)});
        }
        const uint32_t rotationCount = in.ReadU32();
        // A rotation key takes 20 bytes: a frame number and four components.
        if (!in.CheckCount(rotationCount, 20, kMaxKeys)) {
            in.ReportDamage("BMF rotation keys");
            return false;
        }
        rotations.clear();
        rotations.reserve(rotationCount);
        for (uint32_t k = 0; k < rotationCount; ++k) {
            const int64_t frame = in.ReadU32();
            KvQuaternion q;
            ReadFloat4(in, q);
            rotations.push_back({frame, ConvertAxes(mAxisConvention, q)});
        }
        // The key loops do not test the stream themselves; this check keeps the keys of a failed
        // read out of the bake.
        if (!in.Ok()) {
            in.ReportDamage("BMF track");
            return false;
        }
        // Only a bone without a parent has its positions baked. Those of other bones are read to
        // reach the rotation keys behind them.
        if ((!bone->parent && !BakePositions(*clip, positions, false, request)) ||
            !BakeRotations(*clip, bone->index, rotations, false, request)) {
            KvLog("MotionReader: [", in.Source(), "] has a key of bone ", boneName,
                  " outside its frames or before the key before it");
            return false;
        }
    }
    if (!request.motions->Register(request.key, std::move(clip))) {
        KvLog("MotionReader: no free slot in the motion table for ", request.key);
        return false;
    }
    return true;
}

// Needs no skeleton. Axis conversion, scale, frame order and drift removal are not applied here,
// because the cached clip was written after them; it reflects the settings in force at that time.
bool MotionReader::ReadCache(KvBinaryReader& in, const Request& request) {
    const float version = in.ReadF32();
    if (!in.Ok() || version != kCacheVersion || !request.motions) {
        return false;
    }
    auto clip = std::make_unique<MotionClip>(request.clipTag, request.keyStep, request.keyOption);
    // This path does not go through SetFrameCount, so the minimum of two frames is checked here.
    if (!clip->Read(in) || clip->length < 2) {
        return false;
    }
    return request.motions->Register(request.key, std::move(clip)) != nullptr;
}

// Parses one text motion token by token and bakes each known bone as soon as its keys are read. It
// keeps references to the reader and the request and a pointer to the stream, so all three must
// outlive it.
class MotionReader::TextReader {
public:
    TextReader(MotionReader& reader, std::istream& text, const Request& request)
        : mReader(reader), mTokens(&text), mRequest(request) {}

    // The frame count has to be accepted before the first controller, since the clip is sized from
    // it. The loop expects a further token after each controller and ends at the first one that
    // does not open another.
    bool Read() {
        if (!SkipTo("AnimationSequence") || (Mot() && !Next()) || !Expect("{") || !Next() ||
            !mReader.SetFrameCount(TokenInt(Token())) || !Next()) {
            return false;
        }
        while (TokenStartsWith(Token(), "TransformController")) {
            if (!ReadController() || !Next()) {
                return false;
            }
        }
        return true;
    }

    // Owned by the motion table, and null until a controller names a bone the skeleton has.
    // ReadText uses it to tell whether a failed read left a clip to remove.
    MotionClip* mClip = nullptr;

private:
    bool Mot() const { return mRequest.textOption == 1; }
    bool Next() { return mTokens.NextToken(); }
    const char* Token() const { return mTokens.Token(); }
    bool Expect(const char* exact) { return Next() && std::strcmp(Token(), exact) == 0; }
    // The matching token stays current, so the caller's next call to Next reads what follows it.
    bool SkipTo(const char* tag) {
        while (Next()) {
            if (TokenStartsWith(Token(), tag)) {
                return true;
            }
        }
        return false;
    }

    // "<keyword>" "{" n, then n keys of `numbers` numbers after the frame, "}".
    template <typename Key> bool ReadKeys(const char* keyword, int numbers, std::vector<Key>* keys) {
        if (!Expect(keyword) || !Expect("{") || !Next()) {
            return false;
        }
        const int64_t count = TokenInt(Token());
        // A count of zero or less reads no keys, and one larger than the text holds ends when Next
        // fails.
        for (int64_t k = 0; k < count; ++k) {
            if (!Next()) {
                return false;
            }
            const int64_t frame = TokenInt(Token());
            // Seven is the size of the widest key read here, the scale key; numbers must not
            // exceed it.
            float values[7] = {};
            for (int v = 0; v < numbers; ++v) {
                if (!Next()) {
                    return false;
                }
                values[v] = TokenNum(Token());
            }
            // Without a list the numbers are still consumed, so that the closing brace is the next
            // token.
            if (keys) {
                keys->push_back(MakeKey<Key>(frame, values));
            }
        }
        return Expect("}");
    }

    template <typename Key> Key MakeKey(int64_t frame, const float* v) const;

    // The two text forms differ in where the name stands: before the brace, or inside it when
    // Mot() holds. An unknown bone's keys are parsed and dropped, which keeps the tokens in step
    // for the next controller.
    bool ReadController() {
        KvString name;
        if (Mot()) {
            if (!Expect("{") || !Next()) {
                return false;
            }
            const size_t length = std::strlen(Token());
            // In this form the name token carries one trailing character, which is cut whatever it
            // is: "Hip;" gives "Hip". The length test keeps an empty token from wrapping around
            // below zero.
            name = KvString(std::string(Token(), length > 0 ? length - 1 : 0).c_str());
        } else {
            if (!Next()) {
                return false;
            }
            name = Token();
            if (!Expect("{")) {
                return false;
            }
        }
        const SkeletonBone* bone = mRequest.bones->Get(name);
        std::vector<PositionKey> positions;
        std::vector<RotationKey> rotations;
        if (!ReadKeys<PositionKey>("PositionKeys", 3, bone ? &positions : nullptr)) {
            return false;
        }
        // Registering on the first known bone means a text that names none takes no slot. Later
        // controllers bake into the same clip.
        if (bone && !mClip) {
            mClip = mRequest.motions->Register(mRequest.key, mReader.NewClip(mRequest));
            if (!mClip) {
                KvLog("MotionReader: no free slot in the motion table for ", mRequest.key);
                return false;
            }
        }
        if (bone && !bone->parent && !mReader.BakePositions(*mClip, positions, true, mRequest)) {
            return false;
        }
        if (!ReadKeys<RotationKey>("RotationKeys", 4, bone ? &rotations : nullptr)) {
            return false;
        }
        if (bone && !mReader.BakeRotations(*mClip, bone->index, rotations, true, mRequest)) {
            return false;
        }
        // Scale keys are read only to get past them; nothing of them reaches the clip.
        if (Mot() && !ReadKeys<PositionKey>("ScaleKeys", 7, nullptr)) {
            return false;
        }
        return Expect("}");
    }

    MotionReader& mReader;
    KvStreamTokenizer mTokens;
    const Request& mRequest;
};

template <>
MotionReader::PositionKey MotionReader::TextReader::MakeKey<MotionReader::PositionKey>(int64_t frame,
                                                                                       const float* v) const {
    return {frame, ScaleMotionVector(ConvertAxes(mReader.mAxisConvention, KvVector3(v[0], v[1], v[2])),
                                     mReader.scale)};
}

template <>
MotionReader::RotationKey MotionReader::TextReader::MakeKey<MotionReader::RotationKey>(int64_t frame,
                                                                                       const float* v) const {
    // Rotations follow the axis conversion but not the scale.
    return {frame, ConvertAxes(mReader.mAxisConvention, KvQuaternion(v[0], v[1], v[2], v[3]))};
}

bool MotionReader::ReadText(std::istream& text, const Request& request) {
    if (!request.motions || !request.bones) {
        return false;
    }
    TextReader reader(*this, text, request);
    // Unlike the binary reader, TextReader registers its clip before all the bones are read, so a
    // failure has to undo that.
    if (reader.Read()) {
        return true;
    }
    // A half-filled clip would be played by every character that shares the table.
    if (reader.mClip) {
        request.motions->Remove(request.key);
    }
    return false;
}

// True means that the table holds a motion under the request's key or that a source was read. The
// order of sources matters: the cache is written only after a text read, since the other two
// return earlier.
bool MotionReader::Load(const KvString& directory, const KvString& name, MotionTable* motions,
                        const SkeletonBoneTable* bones, uint32_t readerOption, const KvString& alias,
                        uint32_t clipTag, bool writeCache, int32_t keyStep, uint32_t textOption,
                        uint8_t keyOption) {
    if (!motions || !bones) {
        return false;
    }
    Request request;
    request.motions = motions;
    request.bones = bones;
    request.key = alias.IsAllocated() && alias.Length() > 0 ? alias : name;
    request.readerOption = readerOption;
    request.clipTag = clipTag;
    request.keyStep = keyStep;
    request.textOption = textOption;
    request.keyOption = keyOption;
    // A motion already registered under this key is kept as it is, even if the other arguments
    // differ.
    if (motions->FindMotion(request.key)) {
        return true;
    }
    const KvFileData* files = GetFileData();
    // Misses are remembered only during a numbered load. Outside one, load is 0 and the files are
    // looked for again.
    const uint32_t load = files && files->IsLoading() ? files->GetLoadNumber() : 0;
    std::string missing;
    if (load != 0) {
        // The name, the key and the text form are all part of the entry, as in "dir|walk|run|mot",
        // so a miss under one combination does not hide another.
        missing.append(directory.Chars() ? directory.Chars() : "").append("|");
        missing.append(name.Chars() ? name.Chars() : "").append("|").append(request.key.Chars());
        missing.append(textOption == 1 ? "|mot" : "|not");
        if (motions->IsMissing(missing, load)) {
            return false;
        }
    }

    KvFileName binary(name + ".bmf");
    binary.Find();
    // Opening answers whether it is there: asking first would cost every motion a second look-up.
    if (!binary.IsEmpty()) {
        KvMappedFile file;
        if (const uint8_t* view = file.Open(binary.Chars(), false)) {
            KvBinaryReader in(view, file.GetSize(), binary.Chars());
            if (ReadBinary(in, request)) {
                return true;
            }
        }
    }

    KvFileName cache;
    cache.SetDirectory(directory);
    // The cache is named by the key, so one motion registered under two aliases gets two caches.
    cache.SetFileName(request.key + ".dam");
    KvFileName source;
    source.SetDirectory(directory);
    source.SetFileName(request.key + ".not");
    // Only a cache older than a text file beside it is stale; a missing cache does not map.
    if (!cache.IsOlderThan(source)) {
        KvMappedFile file;
        if (const uint8_t* view = file.Open(cache.Chars(), false)) {
            KvBinaryReader in(view, file.GetSize(), cache.Chars());
            if (ReadCache(in, request)) {
                return true;
            }
        }
    }

    KvFileName textName;
    textName.SetDirectory(directory);
    textName.SetFileName(name + (textOption == 1 ? ".mot" : ".not"));
    std::string text;
    if (PlatReadFileText(textName.Chars(), kMaxTextBytes, text) != PlatReadOpen::kOpened) {
        // Reached only once the binary and the cache have also failed to supply the motion. A text
        // that opens but does not parse is not remembered.
        if (load != 0) {
            motions->RememberMissing(missing, load);
        }
        return false;
    }
    std::istringstream textStream(text);
    if (!ReadText(textStream, request)) {
        KvLog("MotionReader: ", textName, " holds no motion that reads");
        return false;
    }
    if (!writeCache) {
        return true;
    }
    std::ofstream out(PlatHostPath(cache.Chars()), std::ios::binary | std::ios::trunc);
    // The cache is optional: if it cannot be opened for writing, the motion is still registered
    // and Load succeeds. The version goes first because ReadCache checks it before it reads the
    // clip.
    if (out) {
        KvBinaryWriter bytes;
        bytes.WriteF32(kCacheVersion);
        if (const MotionClip* clip = motions->FindMotion(request.key)) {
            clip->Write(bytes);
        }
        out.write(reinterpret_cast<const char*>(bytes.Data()), static_cast<std::streamsize>(bytes.Size()));
    }
    return true;
}
