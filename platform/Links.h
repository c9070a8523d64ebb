// Whether an entry on the disk is a link itself, asked without following
// it: what the checks before a delete ask of a file and of the folders on
// its path, so that the Recycle Bin never gets a path through a link.
#pragma once

#include <string_view>

#include "platform/Platform.h"

namespace platform {

// Whether the entry at path (a file, or a folder with or without its final
// separator) is itself a link: on Windows any reparse point (a symbolic
// link, a junction, a mount point), on Linux a symbolic link. false where
// there is no entry or it can't be asked. Wine shows a link to a file as a
// plain file, a link to a folder as a reparse point.
bool IsLinkEntry(const RealPath& path);

// For tests: IsLinkEntry takes the entries whose name (the last of the
// path) this gives true for as links, whatever the system says. nullptr
// (the default): the system's word.
extern bool (*LinkSeam)(std::string_view name);

}  // namespace platform
