// The camera's bookmarks, the camera-script files that hold them, and the console commands of
// the extra views.
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>

#include "foundation/diagnostics/log_stream.h"
#include "foundation/streams/binary_reader.h"
#include "foundation/streams/binary_writer.h"
#include "foundation/strings/string.h"
#include "framework/console/console.h"
#include "framework/console/console_command.h"
#include "framework/messages/game_message.h"
#include "framework/objects/game_object_mgr.h"
#include "framework/options/directories.h"
#include "platform/files/atomic_file.h"
#include "platform/files/read_file.h"
#include "simulation/camera/sim_camera.h"
#include "simulation/oru_sim_controller.h"
#include "simulation/simulation_mgr.h"
#include "state/default_state_mgr.h"
#include "world/primitives/hit_info.h"
#include "world/rooms/sim_room.h"
#include "world/scene/sim_scene.h"

namespace {

constexpr const char* kDefaultScript = "camerascript.csp";
constexpr const char* kScriptExtension = ".csp";
// A full page set of bookmarks takes under 20 kB; anything far beyond is no script of ours.
constexpr size_t kMaxScriptBytes = 1u << 20;
// The smallest bookmark in a file is its mode alone.
constexpr size_t kEmptyBookmarkBytes = 4;
constexpr uint32_t kRecallRayMode = 0x818;
constexpr float kBookmarkTiny = 1e-6f;
constexpr int32_t kBookmarkIdBase = 499;

int32_t gBookmarkPage = 1;

OruSimController* BookmarkObject(int32_t id) {
    return id >= 0 && gKvGameObjectMgr ? dynamic_cast<OruSimController*>(gKvGameObjectMgr->GetObject(id))
                                       : nullptr;
}

KvSimRoom* BookmarkRoom(int32_t id) {
    return id >= 0 && id <= 0xFFFF && gKvSimScene ? gKvSimScene->FindRoomById(static_cast<uint16_t>(id))
                                                  : nullptr;
}

void WriteVector(KvBinaryWriter& out, const KvVector3& v) {
    out.WriteF32(v.x);
    out.WriteF32(v.y);
    out.WriteF32(v.z);
}

void WriteQuaternion(KvBinaryWriter& out, const KvQuaternion& q) {
    out.WriteF32(q.x);
    out.WriteF32(q.y);
    out.WriteF32(q.z);
    out.WriteF32(q.w);
}

KvVector3 ReadVector(KvBinaryReader& in) {
    const float x = in.ReadF32();
    const float y = in.ReadF32();
    const float z = in.ReadF32();
    return {x, y, z};
}

KvQuaternion ReadQuaternion(KvBinaryReader& in) {
    const float x = in.ReadF32();
    const float y = in.ReadF32();
    const float z = in.ReadF32();
    const float w = in.ReadF32();
    return KvQuaternion(x, y, z, w);
}

bool FiniteBookmark(const SimCamera::CameraBookmark& b) {
    const float values[] = {b.mPosition.x,
                            b.mPosition.y,
                            b.mPosition.z,
                            b.mOrientation.x,
                            b.mOrientation.y,
                            b.mOrientation.z,
                            b.mOrientation.w,
                            b.mFov,
                            b.mTargetFov,
                            b.mZoom,
                            b.mAnchorOffset.x,
                            b.mAnchorOffset.y,
                            b.mAnchorOffset.z,
                            b.mRelativeOrientation.x,
                            b.mRelativeOrientation.y,
                            b.mRelativeOrientation.z,
                            b.mRelativeOrientation.w};
    for (float v : values) {
        if (!std::isfinite(v)) {
            return false;
        }
    }
    return true;
}

// The script's place in the game's own folder.
std::string ScriptPath(const KvString& fileName) {
    const KvDirectories* directories = gIOruStateMgr->GetDirectories();
    std::string folder = directories && directories->mRoot.Chars() ? directories->mRoot.Chars() : ".";
    if (folder.empty() || folder.back() != '\\') {
        folder += '\\';
    }
    return folder + (fileName.Chars() ? fileName.Chars() : "");
}

void ScriptSay(const char* what, const char* value) {
    if (KvConsole* console = KvConsole::Get()) {
        console->Print("%s %s", what, value);
    }
}

SimCamera* ScriptCamera() {
    return gOruSimulationMgr ? gOruSimulationMgr->GetSimCamera() : nullptr;
}

// The typed file name, or the default; a name that is no bare file name is refused.
bool ScriptCommandFile(int32_t argc, const char** argv, KvString& fileName) {
    return SimCamera::MakeScriptFileName(KvString(argc > 1 && argv[1] ? argv[1] : kDefaultScript), fileName);
}

uint8_t ScriptExtraViews(KvConsoleVariable*, int32_t, const char**) {
    if (SimCamera* camera = ScriptCamera()) {
        camera->SetExtraViews(!camera->HasExtraViews());
        if (KvConsole* console = KvConsole::Get()) {
            console->Print("%s",
                           camera->HasExtraViews() ? "Extra views are enabled" : "Extra views are disabled");
        }
    }
    return 1;
}

uint8_t ScriptSave(KvConsoleVariable*, int32_t argc, const char** argv) {
    KvString fileName;
    if (!ScriptCommandFile(argc, argv, fileName)) {
        return 1;
    }
    ScriptSay("Saving camera script", fileName.Chars());
    SimCamera::SaveScript(fileName);
    return 1;
}

uint8_t ScriptLoad(KvConsoleVariable*, int32_t argc, const char** argv) {
    KvString fileName;
    if (!ScriptCommandFile(argc, argv, fileName)) {
        return 1;
    }
    ScriptSay("Loading camera script", fileName.Chars());
    SimCamera::LoadScript(fileName);
    return 1;
}

uint8_t ScriptSpeed(KvConsoleVariable*, int32_t argc, const char** argv) {
    if (argc < 2 || !argv[1]) {
        return 1;
    }
    if (SimCamera* camera = ScriptCamera()) {
        camera->SetSpeed(static_cast<float>(std::atof(argv[1])));
    }
    ScriptSay("Camera Speed", argv[1]);
    return 1;
}

uint8_t ScriptTurnSpeed(KvConsoleVariable*, int32_t argc, const char** argv) {
    if (argc < 2 || !argv[1]) {
        return 1;
    }
    if (SimCamera* camera = ScriptCamera()) {
        camera->SetTurnSpeed(static_cast<float>(std::atof(argv[1])) * 0.0055555557f * 3.14159265f);
    }
    ScriptSay("Camera Turn Speed", argv[1]);
    return 1;
}

} // namespace

std::vector<SimCamera::CameraBookmark>& SimCamera::Bookmarks() {
    static std::vector<CameraBookmark> bookmarks;
    return bookmarks;
}

int32_t SimCamera::GetBookmarkPage() {
    return gBookmarkPage;
}

void SimCamera::SetBookmarkPage(int32_t page) {
    gBookmarkPage = page < 1 ? 1 : (page > kBookmarkPages ? kBookmarkPages : page);
}

void SimCamera::HandleBookmarkPage(KvGameMessage* message) {
    if (!message || message->GetParamBool(0)) {
        return;
    }
    SetBookmarkPage(gBookmarkPage + (message->GetId() == kMsgID_BookmarkPageNext ? 1 : -1));
}

void SimCamera::HandleBookmark(KvGameMessage* message) {
    if (!message || message->GetParamBool(0)) {
        return;
    }
    const int32_t index =
        (static_cast<int32_t>(message->GetId()) - kBookmarkIdBase) + gBookmarkPage * kBookmarksPerPage;
    std::vector<CameraBookmark>& bookmarks = Bookmarks();
    if (index < 0 || index >= kBookmarksPerPage * kBookmarkPages) {
        return;
    }
    if (bookmarks.size() < static_cast<size_t>(gBookmarkPage * kBookmarksPerPage)) {
        bookmarks.resize(static_cast<size_t>(gBookmarkPage * kBookmarksPerPage));
    }
    CameraBookmark& bookmark = bookmarks[static_cast<size_t>(index)];
    if (mRecordBookmarks) {
        bookmark.mMode = mMode;
        bookmark.mPosition = mPosition;
        bookmark.mOrientation = mOrientation;
        bookmark.mRoomId = mRoom ? static_cast<int32_t>(mRoom->mId) : -1;
        bookmark.mFov = mFov;
        bookmark.mTargetFov = mTargetFov;
        bookmark.mZoom = mZoom;
        bookmark.mAttached = mAttached;
        bookmark.mAttachedId = mAttachedId;
        bookmark.mAnchorOffset = mAnchorOffset;
        bookmark.mRelativeOrientation = mRelativeOrientation;
        return;
    }
    if (bookmark.mMode != kEmptyBookmark) {
        RecallBookmark(bookmark);
    }
}

void SimCamera::RecallBookmark(const CameraBookmark& bookmark) {
    SetMode(bookmark.mMode);
    OruSimController* followed = GetFollowed();
    ISimHuman* human = followed ? followed->GetHuman() : nullptr;
    KvSimRoom* viewRoom = human ? human->GetViewPointRoom() : nullptr;
    switch (bookmark.mMode) {
    case kModeFirstPerson:
    case kModeThirdPerson:
        mFov = mTargetFov = kDefaultFov;
        mZoom = 1.0f;
        mRoom = viewRoom;
        return;
    case kModeCinema:
        mNeedCut = 1;
        mLastCutTime = 0.0f;
        mRoom = viewRoom;
        return;
    default:
        break;
    }
    mPosition = bookmark.mPosition;
    mOrientation = bookmark.mOrientation;
    mFov = bookmark.mFov;
    mTargetFov = bookmark.mTargetFov;
    mZoom = bookmark.mZoom;
    OruSimController* object = bookmark.mAttached ? BookmarkObject(bookmark.mAttachedId) : nullptr;
    // An object of another mission, or one gone since, leaves the view unattached.
    mAttached = object ? 1 : 0;
    mAttachedId = object ? object->GetId() : -1;
    mAnchorOffset = bookmark.mAnchorOffset;
    mRelativeOrientation = bookmark.mRelativeOrientation;
    mRoom = BookmarkRoom(bookmark.mRoomId);
    if (bookmark.mMode != kModeChase || !object) {
        return;
    }
    const KvVector3 p = object->GetPosition();
    KvVector3 turned;
    object->GetWorldOrientation().RotateVector(turned, mAnchorOffset);
    const float length = turned.Length();
    if (length <= kBookmarkTiny || !object->mEyeRoom) {
        mRoom = object->mEyeRoom ? object->mEyeRoom : mRoom;
        return;
    }
    KvRayHitInfo hit;
    object->mEyeRoom->CastRay(KvRay(p, turned * (1.0f / length)), hit, length, object, kRecallRayMode, 0, 0);
    mRoom = hit.mRoom ? hit.mRoom : object->mEyeRoom;
}

bool SimCamera::MakeScriptFileName(const KvString& typed, KvString& fileName) {
    std::string name = typed.Chars() ? typed.Chars() : "";
    if (name.empty() || name.find('\\') != std::string::npos || name.find('/') != std::string::npos ||
        name.find(':') != std::string::npos || name.find("..") != std::string::npos) {
        KvLog("SimCamera: the camera script name \"", name.c_str(),
              "\" is not a plain file name; nothing is saved or loaded");
        return false;
    }
    for (char& c : name) {
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    const size_t extension = std::strlen(kScriptExtension);
    if (name.size() < extension || name.compare(name.size() - extension, extension, kScriptExtension) != 0) {
        name += kScriptExtension;
    }
    fileName = KvString(name.c_str());
    return true;
}

void SimCamera::WriteScript(KvBinaryWriter& out) {
    const std::vector<CameraBookmark>& bookmarks = Bookmarks();
    out.WriteU32(kScriptVersion);
    out.WriteU32(static_cast<uint32_t>(bookmarks.size()));
    for (const CameraBookmark& b : bookmarks) {
        out.WriteU32(static_cast<uint32_t>(b.mMode));
        if (b.mMode == kEmptyBookmark) {
            continue;
        }
        WriteVector(out, b.mPosition);
        WriteQuaternion(out, b.mOrientation);
        const bool inRoom = b.mRoomId >= 0 && b.mRoomId <= 0xFFFF;
        out.WriteU8(inRoom ? 1 : 0);
        if (inRoom) {
            out.WriteU16(static_cast<uint16_t>(b.mRoomId));
        }
        out.WriteF32(b.mFov);
        out.WriteF32(b.mTargetFov);
        out.WriteF32(b.mZoom);
        const bool attached = b.mAttached && b.mAttachedId >= 0;
        out.WriteU8(attached ? 1 : 0);
        if (attached) {
            out.WriteU32(static_cast<uint32_t>(b.mAttachedId));
        }
        WriteVector(out, b.mAnchorOffset);
        WriteQuaternion(out, b.mRelativeOrientation);
    }
}

bool SimCamera::ReadScript(KvBinaryReader& in, std::vector<CameraBookmark>& bookmarks) {
    in.ReadU32();
    const uint32_t count = in.ReadU32();
    if (!in.Ok() || count > in.Remaining() / kEmptyBookmarkBytes) {
        KvLog("SimCamera::LoadScript: ", in.Source(), ": the bookmark count ", count,
              " does not fit the file; nothing loaded");
        return false;
    }
    // Fields an empty bookmark leaves out keep what the list held.
    std::vector<CameraBookmark> read = Bookmarks();
    read.resize(count);
    for (uint32_t i = 0; i < count; ++i) {
        CameraBookmark& b = read[i];
        const size_t offset = in.Position();
        const uint32_t mode = in.ReadU32();
        if (!in.Ok() || mode > static_cast<uint32_t>(kEmptyBookmark)) {
            KvLog("SimCamera::LoadScript: ", in.Source(), ": bookmark ", i, " at offset ",
                  static_cast<uint32_t>(offset), " has the mode ", mode, "; nothing loaded");
            return false;
        }
        b.mMode = static_cast<int32_t>(mode);
        if (b.mMode == kEmptyBookmark) {
            continue;
        }
        b.mPosition = ReadVector(in);
        b.mOrientation = ReadQuaternion(in);
        b.mRoomId = in.ReadU8() ? static_cast<int32_t>(in.ReadU16()) : -1;
        b.mFov = in.ReadF32();
        b.mTargetFov = in.ReadF32();
        b.mZoom = in.ReadF32();
        b.mAttached = in.ReadU8() ? 1 : 0;
        b.mAttachedId = b.mAttached ? static_cast<int32_t>(in.ReadU32()) : -1;
        b.mAnchorOffset = ReadVector(in);
        b.mRelativeOrientation = ReadQuaternion(in);
        if (!in.Ok() || !FiniteBookmark(b)) {
            KvLog("SimCamera::LoadScript: ", in.Source(), ": bookmark ", i, " at offset ",
                  static_cast<uint32_t>(offset), " is cut short or not a number; nothing loaded");
            in.SetFailed();
            return false;
        }
    }
    bookmarks.swap(read);
    return true;
}

bool SimCamera::SaveScript(const KvString& fileName) {
    KvBinaryWriter out;
    WriteScript(out);
    const std::string path = ScriptPath(fileName);
    if (!PlatWriteFileAtomically(path, out.Data(), out.Size())) {
        KvLog("SimCamera::SaveScript: ", path.c_str(), " could not be written");
        return false;
    }
    return true;
}

bool SimCamera::LoadScript(const KvString& fileName) {
    const std::string path = ScriptPath(fileName);
    std::vector<uint8_t> bytes;
    if (!PlatReadWholeFile(path, kMaxScriptBytes, bytes)) {
        KvLog("SimCamera::LoadScript: ", path.c_str(), " could not be read; the bookmarks stay");
        return false;
    }
    KvBinaryReader in(bytes.data(), bytes.size(), path.c_str());
    std::vector<CameraBookmark> read;
    if (!ReadScript(in, read)) {
        return false;
    }
    Bookmarks().swap(read);
    gBookmarkPage = 1;
    return true;
}

void SimCamera::RegisterScriptCommands() {
    static KvConsoleCommand extraViews("extraviews", ScriptExtraViews, 0, false);
    static KvConsoleCommand save("savecamerascript", ScriptSave, 0, false);
    static KvConsoleCommand load("loadcamerascript", ScriptLoad, 0, false);
    static KvConsoleCommand speed("cameraspeed", ScriptSpeed, 0, false);
    static KvConsoleCommand turnSpeed("cameraturnspeed", ScriptTurnSpeed, 0, false);
}
