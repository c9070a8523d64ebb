// What replacing a copy by a hard link asks of the system: the state of an
// entry itself (a link not followed), whether a volume says it makes hard
// links, a second name for a file, and a rename over a file in one step.
// Nothing here ever falls back to a symbolic link, a shortcut or a copy.
#pragma once

#include <cstdint>

#include "platform/Platform.h"

namespace platform {

// What the system holds now of the entry at path itself: a link (symbolic
// link, junction, any reparse point) is not followed and reports as one.
struct EntryState {
  FileIdentity Identity;
  std::uint64_t Size = 0;
  FileTime LastWrite = 0;
  std::uint32_t Names = 0;   // its hard links, itself included
  bool ReadOnly = false;     // Windows' read-only attribute; on Linux no write permission at all
  bool Link = false;
  bool Placeholder = false;  // its content is not on the disk (a cloud file, an offline file)
  bool Folder = false;
};
// false where nothing is there or its state can't be had.
bool GetEntryState(const RealPath& path, EntryState& state);

// Whether the flags of the file system that holds path say it makes hard
// links. A hint only: Wine says no for drives that make them; the link
// made, and checked, is the proof.
bool VolumeSaysHardLinks(const RealPath& path);

enum class LinkResult {
  Made,          // link is now a second name of the file at existing
  NameTaken,     // something is at link already (left as it is)
  NotSupported,  // the volume makes no hard links
  Failed,        // refused otherwise (another volume, no access, too many names)
};
// Makes link (a path that names nothing yet) a hard link of the file at
// existing, and nothing else.
LinkResult MakeHardLink(const RealPath& existing, const RealPath& link);

// While it lives, keeps the names of the file at path free for this
// program to rename and remove: on Windows the file is held open for
// deletion, sharing everything, so that no program can open it from now on
// without sharing deletion (an open that would keep any name of it, a hard
// link made a moment ago too, from being renamed or removed). Open fails
// where a program has it open so already. On Linux nothing keeps a name
// from going: Open holds nothing and succeeds where the file is there.
class NamesFree {
 public:
  NamesFree() = default;
  ~NamesFree();
  NamesFree(const NamesFree&) = delete;
  NamesFree& operator=(const NamesFree&) = delete;
  bool Open(const RealPath& path);

 private:
#ifdef _WIN32
  void* handle_ = reinterpret_cast<void*>(-1);
#endif
};

// Puts the entry at from in the place of the file at to in one step, the
// file that was there gone with it; both on one volume (never a copy
// across volumes). false when the system refuses; both are then as they
// were.
bool RenameOver(const RealPath& from, const RealPath& to);

}  // namespace platform
