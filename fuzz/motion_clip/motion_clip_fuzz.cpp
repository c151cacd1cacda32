// A motion clip as the motion cache stores it, or a bone's saved play list or anchor list,
// chosen by the first byte. Play lists name the clip "walk" of a fixed table. What reads is
// written, read again and written again, and the two writings must match.
#include "animation/motion/motion_clip.h"
#include "animation/motion/motion_records.h"
#include "foundation/streams/binary_reader.h"
#include "foundation/streams/binary_writer.h"
#include "fuzz/fuzz_support.h"

namespace {

class FzMotionTable : public IMotionTable {
public:
    FzMotionTable() : mWalk(0, 4, 1) {
        mWalk.AllocateKeys(30, 3);
        mWalk.name = "walk";
    }
    MotionClip* FindMotion(const KvString& name) const override {
        return name.EqualsString(mWalk.name) ? const_cast<MotionClip*>(&mWalk) : nullptr;
    }

private:
    MotionClip mWalk;
};

template <typename List> void RoundTripList(KvBinaryReader& in, const IMotionTable& table) {
    List list;
    if (!list.Load(in, table)) {
        return;
    }
    KvBinaryWriter out;
    list.Save(out);
    KvBinaryReader back(out.Data(), out.Size(), "written.list");
    List again;
    FzCheck(again.Load(back, table) && back.AtEnd(), "a saved list loads back whole");
    KvBinaryWriter outAgain;
    again.Save(outAgain);
    FzCheck(outAgain.Bytes() == out.Bytes(), "a list saves back to the same bytes");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FzQuietLog();
    if (size < 2) {
        return 0;
    }
    static const FzMotionTable table;
    KvBinaryReader in(data + 2, size - 2, "fuzz.dam");
    switch (data[0] % 3) {
    case 0: {
        // The second byte: compressed rotations or not.
        MotionClip clip(0, 1, data[1] & 1);
        if (!clip.Read(in)) {
            FzCheck(clip.keyFrames.empty() && clip.GetKeyFrame(0) == nullptr,
                    "a refused clip keeps no key frames");
            return 0;
        }
        KvBinaryWriter out;
        clip.Write(out);
        KvBinaryReader back(out.Data(), out.Size(), "written.dam");
        MotionClip again(0, 1, data[1] & 1);
        FzCheck(again.Read(back) && back.AtEnd(), "a written clip reads back whole");
        KvBinaryWriter outAgain;
        again.Write(outAgain);
        FzCheck(outAgain.Bytes() == out.Bytes(), "a clip writes back to the same bytes");
        for (int32_t frame : {-1, 0, 3, clip.length - 1, clip.length}) {
            clip.GetKeyFrame(frame);
            clip.SetKeyPosition(frame, {1, 2, 3});
            clip.SetKeyRotation(frame, 0, {0, 0, 0, 1});
        }
        clip.GetFraction(static_cast<float>(clip.length) * 0.5f);
        break;
    }
    case 1: {
        RoundTripList<MotionPlayList>(in, table);
        break;
    }
    default:
        RoundTripList<LimbAnchorList>(in, table);
        break;
    }
    return 0;
}
