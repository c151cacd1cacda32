/*
 * Plays a movie onto a surface with two threads: a worker decodes and converts pictures and feeds
 * the sound, while the drawing thread keeps the clock and copies the picture that is due. One slot
 * lies between them: DecodeAhead fills mNext, Update swaps it with mShown and wakes the worker.
 * The lock guards that slot, its flags and the sound queue, but not the worker's reading of the
 * movie. Close, Rewind and ForgetSound therefore join the worker before they release or reset what
 * it uses.
 */
#include "sound/device/media_player.h"

#include <algorithm>
#include <cstring>
#include <system_error>

#include "foundation/diagnostics/library_error.h"
#include "foundation/diagnostics/log_stream.h"
#include "foundation/files/file_name.h"
#include "platform/audio/audio_device.h"
#include "platform/audio/audio_source.h"
#include "platform/time/time.h"
#include "sound/device/sound_mgr_pc.h"
#include "sound/device/texture_renderer.h"

namespace {

// The sound is kept this far ahead of the mixer, in buffers of a tenth of a second each.
constexpr int32_t kPlayerSoundBuffers = 4;
// Divides the sample rate into the length of one buffer: at 44100 Hz a buffer takes 4410 samples
// per channel, and four of them hold 0.4 seconds.
constexpr uint32_t kPlayerSoundChunksPerSecond = 10;
// A picture due within this many seconds shows now: the frame it waited for would come after.
constexpr double kPlayerDueSlack = 0.001;
// How often the worker looks at its voice on a sound card, whose mixes it cannot see.
constexpr std::chrono::milliseconds kPlayerPollPeriod{10};

// Every failure of the player is one line: the text, then what went wrong.
bool MediaLogError(const char* text, int32_t result) {
    // The logger's result is passed on so that Open can log a failure and return in one statement.
    return KvLogLibraryError(text, PlatMovieResultName(result));
}

} // namespace

KvMediaPlayer::KvMediaPlayer(KvSoundMgrPC* sound) : mSound(sound) {
    if (mSound) {
        mSound->AddPlayer(this);
    }
}

KvMediaPlayer::~KvMediaPlayer() {
    // The worker must be joined and the voice released before the manager is told to drop this
    // player.
    Close();
    if (mSound) {
        mSound->RemovePlayer(this);
    }
}

void KvMediaPlayer::ForgetSound() {
    if (!mDevice) {
        return;
    }
    const bool running = mWorker.joinable();
    // The worker uses the voice and the device until it is joined, so it ends before ReleaseSound,
    // and mDevice is cleared last because EndWorker still needs it to wake a worker waiting for a
    // mix. A picture already waiting in mNext survives the restart.
    EndWorker();
    ReleaseSound();
    mDevice = nullptr;
    // The pictures go on, silent.
    if (running) {
        StartWorker();
    }
}

void KvMediaPlayer::ForgetManager() {
    ForgetSound();
    // With the pointer cleared, the destructor does not call RemovePlayer on a manager that is
    // gone.
    mSound = nullptr;
}

bool KvMediaPlayer::Open(const char* fileName, KvSurface* surface) {
    if (mState != kClosed || !surface) {
        return false;
    }
    // What a failed Open left behind goes first.
    Close();
    const char* name = fileName ? fileName : "";
    // The name must fit the 260 units of a path with its terminator; a longer one is refused
    // rather than cut to another file's name.
    if (std::strlen(name) > kMaxNameLength) {
        KvLog("Media Player: File Name Too Long: ", std::string(name, kMaxNameLength), "...");
        return false;
    }
    KvFileName file(name);
    file.Find();
    int32_t result = kPlatMovieOk;
    std::unique_ptr<PlatMediaInput> input =
        PlatMediaInput::OpenFile(file.IsFound() ? file.GetPath().Chars() : name, &result);
    if (!input) {
        KvLog("Media Player: Unable to Open Source ", name, " ", PlatMovieResultName(result));
        return false;
    }
    // By the name as it was given, letter case and all.
    PlatMovieContainer container = PlatMovieContainer::kAvi;
    // The test looks anywhere in the name and tries .mpg first, so "intro.mpg.avi" is read as
    // MPEG, while "INTRO.AVI" matches neither and is refused.
    if (std::strstr(name, ".mpg")) {
        container = PlatMovieContainer::kMpeg;
    } else if (!std::strstr(name, ".avi")) {
        return MediaLogError("Media Player: Unknown Media Type", kPlatMovieOk);
    }
    mMovie = PlatMovie::Open(std::move(input), container, mLimits, &result);
    if (!mMovie) {
        return MediaLogError("Media Player: Unable to Connect Splitter Pin ", result);
    }
    result = mMovie->OpenVideo();
    if (result == kPlatMovieNoVideo) {
        return MediaLogError("Media Player: Unable to Find Splitter Vid out Pin", result);
    }
    if (result != kPlatMovieOk) {
        return MediaLogError("Media Player: Unable to Connect Video Pins ", result);
    }
    // A movie without a sound stream is logged but still plays; the flag only decides whether a
    // voice is set up below.
    const bool sound = mMovie->HasAudioStream();
    if (!sound) {
        MediaLogError("Media Player: Unable to Find Splitter Audio out Pin", kPlatMovieNoAudio);
    }
    mRenderer = std::make_unique<KvTextureRenderer>(surface, &result);
    if (result != kPlatMovieOk) {
        mRenderer.reset();
        return MediaLogError("Media Player: Unable to create Video Filter", result);
    }
    // Without a sound device the movie plays silent; its sound is never decoded.
    mDevice = mSound && mSound->IsCreated() ? mSound->GetDevice() : nullptr;
    if (sound && mDevice) {
        if ((result = mMovie->OpenAudio()) != kPlatMovieOk) {
            return MediaLogError("Media Player: Unable to Connect Sound Pins ", result);
        }
        mSource = std::make_unique<PlatAudioSource>();
        for (int32_t i = 0; i < kPlayerSoundBuffers && mSource->IsValid(); ++i) {
            mBuffers.push_back(std::make_unique<PlatAudioBuffer>());
            if (!mBuffers.back()->IsValid()) {
                break;
            }
            mFreeBuffers.push_back(mBuffers.back()->GetId());
        }
        // The voice and all its buffers are needed; with fewer, everything made so far is released
        // and Open fails.
        if (!mSource->IsValid() || mFreeBuffers.size() != kPlayerSoundBuffers) {
            ReleaseSound();
            return MediaLogError("Media Player: Unable to create Audio filter ", kPlatMovieOutOfMemory);
        }
        mSource->SetHeadRelative(true);
    }
    // The state must leave kClosed before Play, which refuses a closed player. The worker starts
    // first and may already be decoding when Play sets the clock going.
    mState = kStopped;
    mClockBase = 0.0;
    if (!StartWorker()) {
        return false;
    }
    return Play();
}

bool KvMediaPlayer::StartWorker() {
    mQuit = false;
    if (mSource) {
        // Joining comes before the thread starts, because Work uses mFeeder on its first pass. The
        // worker leaves the feeders itself when it ends; if the thread cannot start, the catch
        // below does it instead.
        mFeeder = mDevice->JoinFeeders();
    }
    try {
        mWorker = std::thread(&KvMediaPlayer::Work, this);
    } catch (const std::system_error& error) {
        KvLog("Media Player: Unable to start the decoding thread: ", error.what());
        if (mSource) {
            mDevice->LeaveFeeders(mFeeder);
        }
        return false;
    }
    return true;
}

// Ends the worker whichever way it waits: the signal reaches one waiting on the condition
// variable, WakeFeeders one waiting on the device. Without a worker it does nothing. The lock must
// not be held by the caller, since the worker needs it to see mQuit.
void KvMediaPlayer::EndWorker() {
    if (!mWorker.joinable()) {
        return;
    }
    {
        std::lock_guard<std::mutex> guard(mLock);
        mQuit = true;
    }
    mWake = true;
    mSignal.notify_all();
    if (mDevice) {
        mDevice->WakeFeeders();
    }
    mWorker.join();
    // A wake left over here would cut short the first wait of the next worker.
    mWake = false;
}

// Call it only when no worker runs. The voice drops its queue and goes before the buffers it was
// playing from are destroyed.
void KvMediaPlayer::ReleaseSound() {
    if (mSource) {
        mSource->ClearQueue();
    }
    mSource.reset();
    mBuffers.clear();
    mFreeBuffers.clear();
    mPcm.clear();
    mSoundEnded = false;
}

bool KvMediaPlayer::Close() {
    // Works from any state, also after an Open that failed halfway. The worker is joined before
    // the sound, renderer and movie it uses are destroyed.
    Stop();
    EndWorker();
    ReleaseSound();
    mRenderer.reset();
    mMovie.reset();
    mNext = KvReadyPicture();
    mShown = KvReadyPicture();
    mHasNext = false;
    mVideoEnded = false;
    mEndTime = 0.0;
    mShownTime = -1.0;
    mShownWidth = 0;
    mShownHeight = 0;
    mDevice = nullptr;
    mState = kClosed;
    return true;
}

// Gives the held time plus the time since the last Play. Paused at 3.5 seconds and resumed, the
// movie stands at 5.5 two seconds later, however long the pause was.
double KvMediaPlayer::MovieTime() const {
    if (mState != kRunning) {
        return mClockBase;
    }
    const int64_t frequency = PlatGetPerfFrequency();
    const int64_t elapsed = PlatGetPerfCounter() - mClockStart;
    return mClockBase + (frequency > 0 ? static_cast<double>(elapsed) / static_cast<double>(frequency) : 0.0);
}

// Must run before mState leaves kRunning: after that MovieTime returns the old base, and the time
// played since the last start would be lost.
void KvMediaPlayer::HoldClock() {
    mClockBase = MovieTime();
}

bool KvMediaPlayer::Play() {
    if (mState == kRunning) {
        return true;
    }
    if (mState == kClosed || !mMovie) {
        return false;
    }
    {
        // ServeSound reads the state and starts the voice under this same lock, so the two cannot
        // work against each other. A voice with nothing queued is left alone here; ServeSound
        // starts it once a buffer is in.
        std::lock_guard<std::mutex> guard(mLock);
        mClockStart = PlatGetPerfCounter();
        mState = kRunning;
        if (mSource && mSource->GetQueued() > 0) {
            mSource->Play();
        }
    }
    mWake = true;
    mSignal.notify_all();
    return true;
}

bool KvMediaPlayer::Pause() {
    if (mState != kRunning) {
        return true;
    }
    // Holding the lock keeps ServeSound from seeing kRunning and restarting the voice just after
    // it is paused.
    std::lock_guard<std::mutex> guard(mLock);
    HoldClock();
    mState = kPaused;
    if (mSource) {
        mSource->Pause();
    }
    return true;
}

// Stops the clock and the voice but keeps the place: a later Play goes on from there, and only
// Rewind returns to the start. The worker stays alive.
bool KvMediaPlayer::Stop() {
    if (mState == kStopped) {
        return true;
    }
    if (mState == kClosed || !mMovie) {
        return false;
    }
    std::lock_guard<std::mutex> guard(mLock);
    HoldClock();
    mState = kStopped;
    if (mSource) {
        mSource->Pause();
    }
    return true;
}

bool KvMediaPlayer::Rewind() {
    if (mState == kClosed || !mMovie) {
        return false;
    }
    if (mState == kRunning) {
        Stop();
    }
    // The worker reads the movie without the lock, so it has to be gone before the movie is moved
    // back.
    EndWorker();
    if (const int32_t result = mMovie->Rewind()) {
        MediaLogError("Media Player: Unable To Rewind:  ", result);
    }
    mHasNext = false;
    mVideoEnded = false;
    mEndTime = 0.0;
    mClockBase = 0.0;
    if (mSource) {
        // Once the queue is cleared no buffer is in use, so the free list is rebuilt from all of
        // them; samples decoded for the old place are dropped.
        mSource->ClearQueue();
        mFreeBuffers.clear();
        for (const std::unique_ptr<PlatAudioBuffer>& buffer : mBuffers) {
            mFreeBuffers.push_back(buffer->GetId());
        }
        mPcm.clear();
        mSoundEnded = false;
    }
    // The new worker decodes the first picture and fills the sound buffers while the movie stands
    // still, ready for Play.
    StartWorker();
    return true;
}

bool KvMediaPlayer::Update() {
    if (mState != kRunning) {
        return false;
    }
    // One deadline covers the whole call: passing over several late pictures does not add a new
    // wait for each.
    const auto deadline = std::chrono::steady_clock::now() + mFrameWait;
    const double now = MovieTime() + kPlayerDueSlack;
    const double frame = mMovie->GetFrameDuration();
    bool shown = false;
    bool complete = false;
    {
        std::unique_lock<std::mutex> lock(mLock);
        for (;;) {
            // The wait is for a picture that is due: the first, or the one after a picture whose
            // time is over.
            const bool due = !shown || now >= mShown.mTime + frame;
            // With pictures 0.04 seconds apart and the one from 1.00 just taken, a clock at 1.05
            // is past 1.04, so the next is due and worth waiting for. At 1.02 it is not, and the
            // loop ends.
            if (!mHasNext && !mVideoEnded && due) {
                mSignal.wait_until(lock, deadline, [this] { return mHasNext || mVideoEnded; });
            }
            if (!mHasNext || mNext.mTime > now) {
                break;
            }
            // A picture overtaken by the next one due is passed over unseen.
            std::swap(mShown, mNext);
            mHasNext = false;
            shown = true;
            mWake = true;
            mSignal.notify_all();
        }
        // The last picture keeps its full duration: the movie is complete only when the clock
        // reaches mEndTime, not when decoding ends.
        complete = mVideoEnded && !mHasNext && now >= mEndTime;
    }
    // A worker that feeds sound waits on the device rather than on mSignal, so it needs this
    // second wake to refill the slot promptly.
    if (shown && mDevice) {
        mDevice->WakeFeeders();
    }
    // The copy runs without the lock, which is fine because the worker writes to mNext and leaves
    // mShown alone.
    if (shown && mRenderer->Show(mShown)) {
        mShownTime = mShown.mTime;
        mShownWidth = mShown.mWidth;
        mShownHeight = mShown.mHeight;
    }
    if (complete) {
        // Stop takes the lock itself and the mutex is not recursive, so it is called after the
        // block above has released it.
        Stop();
    }
    return mState == kRunning;
}

bool KvMediaPlayer::DecodeAhead() {
    KvReadyPicture ready;
    {
        std::lock_guard<std::mutex> guard(mLock);
        if (mHasNext || mVideoEnded) {
            return false;
        }
        // Takes the memory of the picture Update last swapped out, so its storage can be used
        // again. The slot stays marked empty until the converted picture is moved back in.
        ready = std::move(mNext);
    }
    // Only this thread reads the movie and converts its pictures while it runs: the frame that
    // shows a picture pays for no more than its copy.
    PlatMoviePicture picture;
    const int32_t result = mMovie->NextPicture(picture);
    if (result == kPlatMovieOk) {
        mRenderer->Convert(picture, ready);
    }
    std::lock_guard<std::mutex> guard(mLock);
    if (result == kPlatMovieOk) {
        mNext = std::move(ready);
        mHasNext = true;
        mEndTime = std::max(mEndTime, mNext.mTime + mMovie->GetFrameDuration());
    } else {
        // The end, or a picture the file cannot give: the movie ends with what was shown.
        mVideoEnded = true;
    }
    mSignal.notify_all();
    return true;
}

void KvMediaPlayer::ServeSound() {
    std::lock_guard<std::mutex> guard(mLock);
    uint32_t played[kPlayerSoundBuffers];
    const int32_t count = mSource->UnqueuePlayed(played, kPlayerSoundBuffers);
    mFreeBuffers.insert(mFreeBuffers.end(), played, played + count);
    const uint32_t channels = mMovie->GetAudioChannels();
    // Counts samples over all channels: 44100 Hz stereo gives 4410 * 2 = 8820, which is 17640
    // bytes at 16 bits.
    const size_t chunk = size_t{mMovie->GetAudioRate() / kPlayerSoundChunksPerSecond} * channels;
    while (!mFreeBuffers.empty()) {
        // Decodes until one buffer can be filled. A busy movie ends the attempt for now without
        // ending the sound; any other result but success ends it for good.
        while (!mSoundEnded && mPcm.size() < chunk) {
            const int32_t result = mMovie->NextAudio(mPcm);
            if (result == kPlatMovieBusy) {
                break;
            }
            mSoundEnded = result != kPlatMovieOk;
        }
        // A short buffer is sent only as the tail of a sound that has ended; before that, the
        // samples wait in mPcm for a later pass.
        if (mPcm.size() < chunk && !(mSoundEnded && !mPcm.empty())) {
            break;
        }
        const size_t take = std::min(chunk, mPcm.size());
        // The id is copied because the pop below changes back(); comparing the two afterwards
        // shows whether the buffer was queued.
        const uint32_t id = mFreeBuffers.back();
        for (const std::unique_ptr<PlatAudioBuffer>& buffer : mBuffers) {
            if (buffer->GetId() == id) {
                const PlatPcmFormat format{static_cast<uint16_t>(channels), 16, mMovie->GetAudioRate()};
                if (buffer->Upload(format, mPcm.data(), static_cast<uint32_t>(take * 2)) == kPlatAudioOk &&
                    mSource->Queue(*buffer) == kPlatAudioOk) {
                    mFreeBuffers.pop_back();
                }
            }
        }
        mPcm.erase(mPcm.begin(), mPcm.begin() + static_cast<std::ptrdiff_t>(take));
        if (!mFreeBuffers.empty() && mFreeBuffers.back() == id) {
            // The mixer refused it: the sound goes on without this part.
            break;
        }
    }
    // A voice that ran dry goes on from what is queued now.
    if (mState == kRunning && !mSource->IsPlaying() && mSource->GetQueued() > 0) {
        mSource->Play();
    }
}

void KvMediaPlayer::Work() {
    uint64_t seen = 0;
    for (;;) {
        {
            std::lock_guard<std::mutex> guard(mLock);
            if (mQuit) {
                break;
            }
        }
        const bool decoded = DecodeAhead();
        if (mSource) {
            ServeSound();
            mDevice->MarkServed(mFeeder, seen);
        }
        // After a picture was decoded the loop turns at once, and it waits only when the slot is
        // full or the pictures have ended.
        if (decoded) {
            continue;
        }
        if (mSource) {
            seen = mDevice->WaitForMix(seen, kPlayerPollPeriod, mWake);
        } else {
            std::unique_lock<std::mutex> lock(mLock);
            mSignal.wait_for(lock, kPlayerPollPeriod, [this] { return mQuit || mWake.load(); });
        }
        // Clearing the flag here loses no wake: the next turn reads mQuit and the slot again under
        // the lock, and a wake that comes later stays set for the next wait.
        mWake = false;
    }
    // Runs before EndWorker's join returns, so the device is still there to be left.
    if (mSource) {
        mDevice->LeaveFeeders(mFeeder);
    }
}

void KvMediaPlayer::GetShownSize(uint32_t* width, uint32_t* height) const {
    *width = mShownWidth;
    *height = mShownHeight;
}
