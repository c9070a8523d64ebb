// Every row a scan makes stands for the file it was listed from: its path
// names that file (never a look-alike, a cut name's sibling or nothing), and
// one file under two paths is never its own duplicate.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <set>

#include "engine/ShellChecks.h"
#include "tests/support/ScanFixture.h"
#include "tests/support/NamedFiles.h"
#include "tests/support/TempTree.h"

namespace {

using namedfiles::TCase;
using namedfiles::TFile;
using TIdentity = std::pair<std::uint64_t, std::uint64_t>;

TIdentity Key(const platform::FileIdentity& id) { return {id.Volume, id.Index}; }

// The identities of the case's files that the scan can hold a row for.
std::set<TIdentity> Listable(const TCase& c, const std::string& folder) {
  std::set<TIdentity> ids;
  for (const TFile& f : c.Files) {
#ifndef _WIN32
    if (!f.RowOnLinux) continue;
#endif
    ids.insert(Key(namedfiles::IdentityOf(folder, f.Name)));
  }
  return ids;
}

// The groups of FileTable as sets of the identities their paths name now.
std::set<std::set<TIdentity>> GroupsByIdentity() {
  std::map<std::uint32_t, std::set<TIdentity>> groups;
  for (const TFileEntry& e : FileTable) {
    if (e.Group == 0) continue;  // too few files to compare
    platform::FileIdentity id;
    EXPECT_TRUE(platform::GetFileIdentity(FileEntryPath(e), id)) << FileEntryPath(e);
    groups[e.Group].insert(Key(id));
  }
  std::set<std::set<TIdentity>> result;
  for (const auto& [group, ids] : groups) result.insert(ids);
  return result;
}

TEST(ExactRows, EveryRowNamesTheFileItWasListedFrom) {
  for (const TCase& c : namedfiles::ExactRowCases()) {
    SCOPED_TRACE(c.What);
    TTempTree tree;
    std::string failed;
    if (!namedfiles::MakeCase(c, tree.Root(), failed)) {
      std::printf("note: the system refuses to make %s; case left out\n", failed.c_str());
      continue;
    }

    // With no criterion every file is a candidate: each row's path names
    // the very file the walk listed for it, each file has one row at most,
    // and a file of two names is there once.
    TRecorder reports;
    RunScan({tree.Root()}, Criteria(0), true, reports);
    std::set<TIdentity> rows;
    for (const TFileEntry& e : FileTable) {
      const std::string path = FileEntryPath(e);
      platform::FileIdentity now;
      ASSERT_TRUE(platform::GetFileIdentity(path, now)) << "a row names no file: " << path;
      EXPECT_TRUE(FileIdentityOf(e).Known()) << path;
      EXPECT_EQ(Key(now), Key(FileIdentityOf(e))) << "a row names another file: " << path;
      EXPECT_TRUE(rows.insert(Key(now)).second) << "one file, two rows: " << path;
      std::string checked;
      EXPECT_NE(CheckBeforeDelete(e, checked), TDeleteCheck::Refuse) << path;
      EXPECT_EQ(checked, path);
    }
    const std::set<TIdentity> listable = Listable(c, tree.Root());
    if (listable.size() >= 2) {
      EXPECT_EQ(rows, listable);
    }

    // By content: exactly the groups of equal files, by identity.
    std::set<std::set<TIdentity>> expected;
    for (const auto& names : c.ContentGroups) {
      std::set<TIdentity> group;
      for (const std::string& name : names) {
        const auto file = std::find_if(c.Files.begin(), c.Files.end(),
                                       [&](const TFile& f) { return f.Name == name; });
#ifndef _WIN32
        if (!file->RowOnLinux) continue;
#endif
        group.insert(Key(namedfiles::IdentityOf(tree.Root(), file->Name)));
      }
      if (group.size() >= 2) expected.insert(group);
    }
    RunScan({tree.Root()}, Criteria(4), true, reports);
    EXPECT_EQ(GroupsByIdentity(), expected);
  }
}

}  // namespace
