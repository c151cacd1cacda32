// A wave file as the sound device reads it, then streamed: a refused file keeps no data, an
// accepted one keeps whole frames of a playable format inside the file, and refills of it, once
// through or looping, never read past it (the first byte picks the loop).
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "fuzz/fuzz_support.h"
#include "platform/audio/audio_device.h"
#include "platform/audio/audio_source.h"
#include "sound/device/wave_file.h"
#include "sound/device/wave_stream.h"

namespace {

// The file the input becomes, and the mixer every stream of a run shares.
struct FzWaveWorld {
    FzWaveWorld() {
        char name[] = "/tmp/tess-fuzz-wav-XXXXXX";
        const int fd = mkstemp(name);
        FzCheck(fd >= 0, "a file for the input");
        close(fd);
        path = name;
        device = PlatAudioDevice::OpenLoopback(22050, nullptr);
        FzCheck(device && device->Start() == kPlatAudioOk, "a loopback device");
    }
    ~FzWaveWorld() { std::remove(path.c_str()); }
    std::string path;
    std::unique_ptr<PlatAudioDevice> device;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FzQuietLog();
    static FzWaveWorld world;
    if (size < 1) {
        return 0;
    }
    const bool loop = (data[0] & 1) != 0;
    FILE* file = std::fopen(world.path.c_str(), "wb");
    FzCheck(file != nullptr, "the input is written");
    std::fwrite(data + 1, 1, size - 1, file);
    std::fclose(file);

    KvWaveFile wave;
    wave.Parse(world.path.c_str());
    if (!wave.IsLoaded()) {
        FzCheck(wave.GetFormat() == nullptr && wave.GetData() == nullptr && wave.GetDataSize() == 0,
                "a refused file keeps nothing");
        return 0;
    }
    const KvWaveFormat& format = *wave.GetFormat();
    FzCheck(format.mFormatTag == 1 && format.ToPcm().IsPlayable() &&
                format.mBlockAlign == format.ToPcm().BlockBytes(),
            "only a format the mixer plays loads");
    const uint8_t* samples = wave.GetData();
    FzCheck(samples >= wave.GetView() && samples + wave.GetDataSize() <= wave.GetView() + wave.GetSize(),
            "the samples lie inside the file");
    FzCheck(wave.GetDataSize() % format.mBlockAlign == 0, "whole frames only");
    wave.ReleaseData();

    KvWaveStream stream(world.device.get(), &wave, false);
    FzCheck(stream.Create() == kPlatAudioOk, "a loaded file streams");
    FzCheck(stream.GetChunkSize() > 0 && stream.GetChunkSize() % format.mBlockAlign == 0,
            "a chunk is whole frames");
    stream.Rewind(loop);
    PlatAudioBuffer buffer;
    for (int refill = 0; refill < 6; ++refill) {
        FzCheck(stream.Refill(buffer), "every chunk reaches the mixer");
    }
    FzCheck(wave.GetDataUseCount() == 0, "every use of the data is given back");
    return 0;
}
