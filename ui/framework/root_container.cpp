#include "ui/framework/root_container.h"

#include "foundation/diagnostics/log_stream.h"
#include "foundation/files/mapped_file.h"
#include "foundation/streams/binary_reader.h"
#include "ui/framework/color_palette.h"
#include "ui/framework/focus_tracker.h"

KvRootContainer::KvRootContainer() = default;

KvRootContainer::~KvRootContainer() {
    mFocusTrackers.clear();
    UIColorPalette::Destroy();
}

int32_t KvRootContainer::Initialize() {
    KvContainer::Initialize();
    mInitialized = 1;
    return 0;
}

void KvRootContainer::Update() {
    if (!mInitialized || !mEnabled) {
        return;
    }
    KvContainer::Update();
}

void KvRootContainer::LoadFromFile(const char* fileName, bool skipTree) {
    KvMappedFile file;
    if (const uint8_t* view = fileName ? file.Open(fileName, false) : nullptr) {
        KvBinaryReader in(view, file.GetSize(), fileName);
        ReadFile(in, skipTree, UIColorPalette::Instance());
    }
    UpdateLayout();
    CreateGraphics();
}

bool KvRootContainer::ReadFile(KvBinaryReader& in, bool skipTree, UIColorPalette& palette) {
    palette.ReadBlock(in);
    const uint32_t trackers = in.ReadU32();
    if (in.CheckCount(trackers, 0, kUIMaxFocusTrackers)) {
        CreateFocusTrackers(trackers);
    }
    const uint8_t rootByte = in.ReadU8();
    if (in.Ok()) {
        SetRootByte(rootByte);
    }
    const bool readTree = in.Ok() && !skipTree;
    if (readTree) {
        Read(in);
    }
    if (in.Ok()) {
        return true;
    }
    // A child that was dropped or left unread has had its line already.
    if (!readTree || !IsCutInChildren()) {
        KvLog("KvRootContainer::LoadFromFile: [", in.Source(), "] is damaged or cut short at offset ",
              in.Position(), "; the interface keeps what was read whole");
    }
    return false;
}

void KvRootContainer::CreateFocusTrackers(uint32_t count) {
    for (uint32_t i = 0; i < count && mFocusTrackers.size() < kUIMaxFocusTrackers; ++i) {
        mFocusTrackers.push_back(
            std::make_unique<UIFocusTracker>(static_cast<uint32_t>(mFocusTrackers.size())));
    }
}

UIFocusTracker* KvRootContainer::GetFocusTracker(uint32_t index) const {
    return index < mFocusTrackers.size() ? mFocusTrackers[index].get() : nullptr;
}
