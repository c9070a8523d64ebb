// What the POSIX implementation's files share of a stat: an entry's
// identity and a time on the program's scale.
#pragma once

#include <sys/stat.h>

#include <ctime>

#include "platform/Platform.h"

namespace platform {

FileIdentity IdentityOf(const struct stat& st);
FileTime FromTimespec(const timespec& ts);

}  // namespace platform
