#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// The game names files the Windows way: "\data\missions\m01.xml", "c:\game\x.xml", "Mods\Tanks",
// in any letter case. These functions turn such a name into a path of this system at the moment
// of the system call, matching every component without regard to case against the real folder,
// so data copied from a Windows machine works unchanged. A name that starts with a separator
// (after an optional drive, which is dropped) is absolute from the root; any other name is
// relative to the current folder. Either separator is accepted.

// The host path to hand to the system. Components that exist under another letter case take
// their real spelling; the first missing component and everything after it stay as given.
std::string PlatHostPath(std::string_view gamePath);

// The same, and whether every component was found (a ".." is taken on trust).
std::string PlatResolveHostPath(std::string_view gamePath, bool& exists);

// The game form of a host path: '/' becomes '\'.
std::string PlatGamePath(std::string_view hostPath);

// True for a relative path without a drive and without a ".." component: a name that cannot
// leave the folder it is looked up in.
bool PlatIsPathContained(std::string_view gamePath);

// The current folder in game form, without a trailing separator; empty on failure.
std::string PlatGetCurrentFolder();
bool PlatSetCurrentFolder(std::string_view gamePath);

// The absolute game form of a path, with "." and ".." folded away; relative paths are taken
// from the current folder. Letter case is kept as given.
std::string PlatGetFullPath(std::string_view gamePath);

// Creates one folder; true when it exists afterwards.
bool PlatCreateFolder(std::string_view gamePath);
// Deletes one file; false when nothing was deleted.
bool PlatDeleteFile(std::string_view gamePath);

// The running executable's own path in game form; empty when the system does not tell.
std::string PlatGetExecutableGamePath();

// ASCII lower case, as the C runtime's "C" locale does it.
std::string PlatLowerAscii(std::string_view text);

// Where the path really leads, every link followed, as a host path; empty when it leads nowhere.
std::string PlatGetRealHostPath(std::string_view gamePath);

// Whether the host path `inner` is `folder` or lies below it (both real host paths).
bool PlatIsHostPathWithin(std::string_view inner, std::string_view folder);

// A load asks for the same folders and the same missing files hundreds of times. While a
// snapshot is held (they nest), what a folder held when it was first listed is taken as true
// and every resolved name is remembered, so a repeated look-up makes no system call. Whatever
// the game writes through this layer (folders, atomic files) or reports with
// PlatForgetFileSnapshot is seen at once; what others change is seen by the next snapshot.
void PlatBeginFileSnapshot();
void PlatEndFileSnapshot();
void PlatForgetFileSnapshot();
// A name was made, replaced or removed at this host path: only its own folder is listed again,
// the other folders' listings stay as the snapshot took them.
void PlatForgetFileSnapshotFolderOf(std::string_view hostPath);
// Different for each snapshot (and after each forget); 0 when none is held.
uint64_t PlatFileSnapshotNumber();

// The names in a folder ("." and ".." among them), in no order; false when it cannot be listed.
bool PlatListFolderNames(std::string_view gameFolder, std::vector<std::string>& names);

// An entry of a folder's listing that may be a folder, and its place among the listing's
// entries ("." and ".." left out), in the order the system gave them.
struct PlatListedName {
    uint32_t mPlace = 0;
    std::string mName;
};

// While a snapshot is held, the entries of the host folder that may be folders (the listing does
// not say they are something else) and the count of all its entries, from the snapshot's listing
// of it, which a later look-up in the folder then takes as well; false when no snapshot is held
// or the folder can be entered but not listed.
bool PlatSnapshotMaybeFolders(std::string_view hostFolder, std::vector<PlatListedName>& names,
                              uint32_t& entries);

// How many file system calls this layer has made in the process; tests and tools compare two
// readings.
uint64_t PlatFileCallCount();
void PlatNoteFileCall();
