// Files with any name the system allows (given as UTF-8), hard and
// symbolic links, and what the system says of them, made by tests beside
// the program: the program itself holds names as 8-bit strings of the code
// page and can't spell such names. Also the table of such names that the
// scan and the result window are tested with.
#pragma once

#include <string>
#include <vector>

#include "platform/Platform.h"

namespace namedfiles {

// folder: an 8-bit path of the program's, ending in the separator; name:
// UTF-8, with "/" between the names of subfolders (made as needed), at any
// length. Each returns false when the system refuses.
bool WriteFile(const std::string& folder, const std::string& name, const std::string& bytes);
bool HardLink(const std::string& folder, const std::string& existing, const std::string& name);
bool SymbolicLink(const std::string& folder, const std::string& target, const std::string& name);
bool Exists(const std::string& folder, const std::string& name);
// The file's identity as the program's listing gives it for the entry
// (on Windows a link's own, on Linux what it points at); unknown when none.
platform::FileIdentity IdentityOf(const std::string& folder, const std::string& name);
#ifdef _WIN32
// The short 8.3 name of the entry (8-bit); "" when it has none.
std::string ShortName(const std::string& folder, const std::string& name);
#endif
// The bytes of the file (the link followed); "" when it can't be read.
std::string Read(const std::string& folder, const std::string& name);

// One file of a case: made with Bytes, or as a link to an earlier file.
struct TFile {
  enum TKind { kFile, kHardLink, kSymbolicLink } Kind = kFile;
  std::string Name;   // UTF-8
  std::string Bytes;  // kFile: the content; a link: the name it links to
};

struct TCase {
  const char* What;
  std::vector<TFile> Files;
  // Names of files whose bytes are equal: each list one group of the
  // content criterion (by the files' identities; a link and what it points
  // at count once).
  std::vector<std::vector<std::string>> ContentGroups;
  std::string Deleted;  // the file a delete through the result window picks
};

const std::vector<TCase>& ExactRowCases();

// The volumes a test of names runs on: with short 8.3 names, and (on
// Windows, where a test seam stands in for one, since Wine always makes
// them) without.
struct TVolume {
  const char* What;
  bool ShortNames;
};
const std::vector<TVolume>& Volumes();

// For one scope however it is left: listings give short names only where
// the volume does.
class TVolumeScope {
 public:
  explicit TVolumeScope(const TVolume& volume);
  ~TVolumeScope();
  TVolumeScope(const TVolumeScope&) = delete;
  TVolumeScope& operator=(const TVolumeScope&) = delete;
};

// Makes the case's files in folder; false (with the name in failed) where
// the system refuses one (symbolic links need a right that Windows
// doesn't give everybody).
bool MakeCase(const TCase& c, const std::string& folder, std::string& failed);

}  // namespace namedfiles
