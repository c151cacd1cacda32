/*
 * Wraps OpenAL output: it opens a real output or a loopback device, starts one context on it,
 * hands over the listener and, for loopback, mixes on request. OpenOutput or OpenLoopback comes
 * first, then Start; CommitListener and Render refuse to work without the context Start creates.
 * Threads that feed the mix join as feeders, wait for a mix and mark it served, and Render holds
 * the next mix back until they have caught up. The mix counter and the feeder table are shared
 * under mFeedLock, and mFeedSignal announces their changes.
 */
#include "platform/audio/audio_device.h"

#include <AL/al.h>
#include <AL/alc.h>
#include <AL/alext.h>
#include <AL/efx.h>

#include <cmath>

namespace {

// How long a loopback mix waits for a feeder that has fallen silent before it mixes anyway.
constexpr std::chrono::seconds kFeederPatience{2};

ALCdevice* AsDevice(void* device) {
    return static_cast<ALCdevice*>(device);
}

int32_t AudioFromAlcError(ALCenum error) {
    switch (error) {
    case ALC_NO_ERROR:
        return kPlatAudioOk;
    case ALC_INVALID_DEVICE:
        return kPlatAudioInvalidDevice;
    case ALC_INVALID_CONTEXT:
        return kPlatAudioInvalidContext;
    case ALC_INVALID_ENUM:
        return kPlatAudioInvalidEnum;
    case ALC_INVALID_VALUE:
        return kPlatAudioInvalidValue;
    case ALC_OUT_OF_MEMORY:
        return kPlatAudioOutOfMemory;
    default:
        return kPlatAudioFailed;
    }
}

// For use after a call that has failed: if ALC holds no error of its own, the result is still a
// failure and never Ok. Reading the error also clears it.
int32_t AudioDeviceError(void* device) {
    const int32_t error = AudioFromAlcError(alcGetError(AsDevice(device)));
    return error == kPlatAudioOk ? kPlatAudioFailed : error;
}

bool AudioFinite(const PlatAudioVec& v) {
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

} // namespace

const char* PlatAudioErrorName(int32_t error) {
    switch (error) {
    case kPlatAudioOk:
        return "No Error";
    case kPlatAudioInvalidDevice:
        return "Invalid Device";
    case kPlatAudioInvalidContext:
        return "Invalid Context";
    case kPlatAudioInvalidName:
        return "Invalid Name";
    case kPlatAudioInvalidEnum:
        return "Invalid Enum";
    case kPlatAudioInvalidValue:
        return "Invalid Value";
    case kPlatAudioInvalidOperation:
        return "Invalid Operation";
    case kPlatAudioOutOfMemory:
        return "Out of Memory";
    case kPlatAudioUnsupported:
        return "Not Supported";
    case kPlatAudioNoData:
        return "No Data";
    default:
        return "Failed";
    }
}

// alGetError needs a current context. It hands out the stored error and clears it, so a result can
// stem from an earlier operation whose error nobody took, not just from the latest one.
int32_t PlatAudioTakeError() {
    if (!alcGetCurrentContext()) {
        return kPlatAudioInvalidContext;
    }
    switch (alGetError()) {
    case AL_NO_ERROR:
        return kPlatAudioOk;
    case AL_INVALID_NAME:
        return kPlatAudioInvalidName;
    case AL_INVALID_ENUM:
        return kPlatAudioInvalidEnum;
    case AL_INVALID_VALUE:
        return kPlatAudioInvalidValue;
    case AL_INVALID_OPERATION:
        return kPlatAudioInvalidOperation;
    case AL_OUT_OF_MEMORY:
        return kPlatAudioOutOfMemory;
    default:
        return kPlatAudioFailed;
    }
}

PlatAudioDevice::~PlatAudioDevice() {
    {
        std::lock_guard<std::mutex> guard(mFeedLock);
        mFeeders.clear();
    }
    mFeedSignal.notify_all();
    // The context goes before the device, since alcCloseDevice refuses a device that still has
    // one, and it is first taken out of use if it is the current one.
    if (mContext) {
        if (alcGetCurrentContext() == mContext) {
            alcMakeContextCurrent(nullptr);
        }
        alcDestroyContext(static_cast<ALCcontext*>(mContext));
    }
    if (mDevice) {
        alcCloseDevice(AsDevice(mDevice));
    }
}

std::vector<std::string> PlatAudioDevice::ListOutputs() {
    std::vector<std::string> names;
    const bool all = alcIsExtensionPresent(nullptr, "ALC_ENUMERATE_ALL_EXT") == ALC_TRUE;
    // For the names A and BC the bytes are A 0 B C 0 0: the loop steps 2 to reach B, then 3 to
    // reach the closing zero, and stops. A null list gives an empty result.
    const ALCchar* list = alcGetString(nullptr, all ? ALC_ALL_DEVICES_SPECIFIER : ALC_DEVICE_SPECIFIER);
    // The list is names end to end, each closed by a zero, the whole closed by a second zero.
    for (const ALCchar* name = list; name && *name; name += std::char_traits<char>::length(name) + 1) {
        names.emplace_back(name);
    }
    return names;
}

std::unique_ptr<PlatAudioDevice> PlatAudioDevice::OpenOutput(const std::string& name, int32_t* error) {
    ALCdevice* device = alcOpenDevice(name.empty() ? nullptr : name.c_str());
    if (!device) {
        if (error) {
            *error = kPlatAudioInvalidDevice;
        }
        return nullptr;
    }
    std::unique_ptr<PlatAudioDevice> opened(new PlatAudioDevice());
    opened->mDevice = device;
    // The name is asked back from the open device, so one opened as the default still reports
    // which output it is; the requested name is the fallback.
    const ALCchar* specifier = alcGetString(device, ALC_ALL_DEVICES_SPECIFIER);
    opened->mName = specifier ? specifier : name;
    opened->mHasEffects = alcIsExtensionPresent(device, "ALC_EXT_EFX") == ALC_TRUE;
    if (error) {
        *error = kPlatAudioOk;
    }
    return opened;
}

std::unique_ptr<PlatAudioDevice> PlatAudioDevice::OpenLoopback(int32_t rate, int32_t* error) {
    if (alcIsExtensionPresent(nullptr, "ALC_SOFT_loopback") != ALC_TRUE) {
        if (error) {
            *error = kPlatAudioUnsupported;
        }
        return nullptr;
    }
    ALCdevice* device = alcLoopbackOpenDeviceSOFT(nullptr);
    if (!device || rate <= 0 ||
        alcIsRenderFormatSupportedSOFT(device, rate, ALC_STEREO_SOFT, ALC_FLOAT_SOFT) != ALC_TRUE) {
        if (device) {
            alcCloseDevice(device);
        }
        // The handle may be closed by now and is only compared with null: a device that opened but
        // cannot mix this rate gives Invalid Value, one that never opened Invalid Device.
        if (error) {
            *error = device ? kPlatAudioInvalidValue : kPlatAudioInvalidDevice;
        }
        return nullptr;
    }
    std::unique_ptr<PlatAudioDevice> opened(new PlatAudioDevice());
    opened->mDevice = device;
    opened->mLoopback = true;
    opened->mRate = rate;
    opened->mName = "Loopback";
    opened->mHasEffects = alcIsExtensionPresent(device, "ALC_EXT_EFX") == ALC_TRUE;
    if (error) {
        *error = kPlatAudioOk;
    }
    return opened;
}

int32_t PlatAudioDevice::Start() {
    if (mContext) {
        return kPlatAudioOk;
    }
    std::vector<ALCint> attributes;
    if (alcIsExtensionPresent(AsDevice(mDevice), "ALC_SOFT_HRTF") == ALC_TRUE) {
        attributes.insert(attributes.end(), {ALC_HRTF_SOFT, ALC_FALSE});
    }
    if (mHasEffects) {
        attributes.insert(attributes.end(), {ALC_MAX_AUXILIARY_SENDS, 1});
    }
    if (mLoopback) {
        // What a test renders is what the sources hold, not squeezed by the output's limiter.
        attributes.insert(attributes.end(), {ALC_OUTPUT_LIMITER_SOFT, ALC_FALSE});
        // A loopback device has no hardware format to take over, so the context must be told:
        // stereo floats, two per frame, which sets the size Render's buffer needs.
        attributes.insert(attributes.end(), {ALC_FORMAT_CHANNELS_SOFT, ALC_STEREO_SOFT, ALC_FORMAT_TYPE_SOFT,
                                             ALC_FLOAT_SOFT, ALC_FREQUENCY, mRate});
    }
    attributes.push_back(0);
    ALCcontext* context = alcCreateContext(AsDevice(mDevice), attributes.data());
    if (!context) {
        return AudioDeviceError(mDevice);
    }
    if (alcMakeContextCurrent(context) != ALC_TRUE) {
        // The error is read before the context is destroyed, since that call could change it.
        // mContext stays null, so Start can be called again.
        const int32_t error = AudioDeviceError(mDevice);
        alcDestroyContext(context);
        return error;
    }
    mContext = context;
    if (!mLoopback) {
        ALCint rate = 0;
        alcGetIntegerv(AsDevice(mDevice), ALC_FREQUENCY, 1, &rate);
        mRate = rate;
    }
    // The mixer's own listener starts where ours does, with one engine unit to the metre.
    alGetError();
    return CommitListener();
}

std::string PlatAudioDevice::GetDriverName() const {
    if (!mContext) {
        return "";
    }
    const ALchar* renderer = alGetString(AL_RENDERER);
    const ALchar* version = alGetString(AL_VERSION);
    return std::string(renderer ? renderer : "") + " " + (version ? version : "");
}

void PlatAudioDevice::SetListener(const PlatAudioVec& position, const PlatAudioVec& front,
                                  const PlatAudioVec& up) {
    // The flag only gathers here and is cleared by a successful commit, so moving the listener
    // away and back between two commits still counts as a change. A NaN differs even from itself
    // and sets it again.
    mListenerChanged = mListenerChanged || position.x != mListenerPosition.x ||
                       position.y != mListenerPosition.y || position.z != mListenerPosition.z ||
                       front.x != mListenerFront.x || front.y != mListenerFront.y ||
                       front.z != mListenerFront.z || up.x != mListenerUp.x || up.y != mListenerUp.y ||
                       up.z != mListenerUp.z;
    mListenerPosition = position;
    mListenerFront = front;
    mListenerUp = up;
}

int32_t PlatAudioDevice::CommitListener() {
    if (!mContext) {
        return kPlatAudioInvalidContext;
    }
    // The mixer would take a non-finite value and mix noise from then on.
    if (!AudioFinite(mListenerPosition) || !AudioFinite(mListenerFront) || !AudioFinite(mListenerUp)) {
        return kPlatAudioInvalidValue;
    }
    if (!mListenerChanged) {
        return kPlatAudioOk;
    }
    alListener3f(AL_POSITION, mListenerPosition.x, mListenerPosition.y, mListenerPosition.z);
    const ALfloat orientation[6] = {mListenerFront.x, mListenerFront.y, mListenerFront.z,
                                    mListenerUp.x,    mListenerUp.y,    mListenerUp.z};
    alListenerfv(AL_ORIENTATION, orientation);
    const int32_t error = PlatAudioTakeError();
    mListenerChanged = error != kPlatAudioOk;
    return error;
}

PlatAudioVec PlatAudioDevice::GetMixerListenerPosition() const {
    PlatAudioVec at;
    if (mContext) {
        alGetListener3f(AL_POSITION, &at.x, &at.y, &at.z);
    }
    return at;
}

int32_t PlatAudioDevice::Render(float* out, int32_t frames) {
    if (!mLoopback || !mContext || !out || frames < 0) {
        return kPlatAudioInvalidOperation;
    }
    {
        std::unique_lock<std::mutex> lock(mFeedLock);
        // With mMixes at 5, a feeder that has served 5 is level and one at 4 is waited for; with
        // no feeders the wait ends at once. The result is ignored, so after two seconds the mix
        // goes ahead regardless.
        mFeedSignal.wait_for(lock, kFeederPatience, [this] {
            for (const auto& [feeder, served] : mFeeders) {
                if (served < mMixes) {
                    return false;
                }
            }
            return true;
        });
    }
    alcRenderSamplesSOFT(AsDevice(mDevice), out, frames);
    {
        std::lock_guard<std::mutex> guard(mFeedLock);
        // Counted only after the samples are drawn, so a feeder woken by the new number finds the
        // mix done. The lock is not held during the mixing itself.
        ++mMixes;
    }
    mFeedSignal.notify_all();
    return kPlatAudioOk;
}

int32_t PlatAudioDevice::JoinFeeders() {
    std::lock_guard<std::mutex> guard(mFeedLock);
    const int32_t feeder = mNextFeeder++;
    // Starts level with the mixes so far, so Render does not wait for a newcomer until the next
    // mix is counted.
    mFeeders[feeder] = mMixes;
    return feeder;
}

void PlatAudioDevice::LeaveFeeders(int32_t feeder) {
    {
        std::lock_guard<std::mutex> guard(mFeedLock);
        mFeeders.erase(feeder);
    }
    mFeedSignal.notify_all();
}

uint64_t PlatAudioDevice::WaitForMix(uint64_t seen, std::chrono::milliseconds timeout,
                                     const std::atomic<bool>& wake) {
    std::unique_lock<std::mutex> lock(mFeedLock);
    // Ends at a newer mix, a raised wake flag or the timeout. If the count returned still equals
    // `seen`, no mix has happened in between.
    mFeedSignal.wait_for(lock, timeout, [&] { return mMixes > seen || wake.load(); });
    return mMixes;
}

void PlatAudioDevice::MarkServed(int32_t feeder, uint64_t mix) {
    {
        std::lock_guard<std::mutex> guard(mFeedLock);
        auto found = mFeeders.find(feeder);
        // A feeder's mark only moves forward: reporting mix 4 after 5 changes nothing, and neither
        // does an id that has already left.
        if (found != mFeeders.end() && found->second < mix) {
            found->second = mix;
        }
    }
    mFeedSignal.notify_all();
}

// The caller sets its flag before this call; were it set afterwards, the waiter could find it
// false and sleep on until the next signal or its timeout.
void PlatAudioDevice::WakeFeeders() {
    // Taking the lock orders the wake after a waiter's check of its flag.
    { std::lock_guard<std::mutex> guard(mFeedLock); }
    mFeedSignal.notify_all();
}
