// Every row a scan makes stands for the file it was listed from: its path
// names that file (never a look-alike, a cut name's sibling or nothing), and
// one file under two paths is never its own duplicate.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <map>
#include <optional>
#include <set>

#include "engine/Verdicts.h"
#include "tests/support/ScanFixture.h"
#include "tests/support/NamedFiles.h"
#include "tests/support/TempTree.h"

#ifdef _WIN32
#include <windows.h>
#endif

namespace {

using namedfiles::TCase;
using namedfiles::TFile;
using TIdentity = std::pair<std::uint64_t, std::uint64_t>;

TIdentity Key(const platform::FileIdentity& id) { return {id.Volume, id.Index}; }

// The identities of the case's files that the scan can hold a row for.
std::set<TIdentity> Listable(const TCase& c, const std::string& folder) {
  std::set<TIdentity> ids;
  for (const TFile& f : c.Files) {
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
    EXPECT_TRUE(FileIdentityAt(RealFilePath(e), id)) << RealFilePath(e).Utf8;
    groups[e.Group].insert(Key(id));
  }
  std::set<std::set<TIdentity>> result;
  for (const auto& [group, ids] : groups) result.insert(ids);
  return result;
}

TEST(ExactRows, EveryRowNamesTheFileItWasListedFrom) {
  for (const namedfiles::TVolume& volume : namedfiles::Volumes())
  for (const TCase& c : namedfiles::ExactRowCases()) {
    SCOPED_TRACE(c.What);
    SCOPED_TRACE(volume.What);
    const namedfiles::TVolumeScope scope(volume);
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
      const std::string path = RealFilePath(e).Utf8;
      platform::FileIdentity now;
      ASSERT_TRUE(FileIdentityAt(RealFilePath(e), now)) << "a row names no file: " << path;
      EXPECT_TRUE(EntryFacts.Identity(e).Known()) << path;
      EXPECT_EQ(Key(now), Key(EntryFacts.Identity(e))) << "a row names another file: " << path;
      EXPECT_TRUE(rows.insert(Key(now)).second) << "one file, two rows: " << path;
      // The delete's check looks at that file, by its real path.
      const TRowVerdict checked = LookAtRow(e);
      EXPECT_NE(checked.Verdict, TVerdict::Refused) << path << ": " << RefusalText(checked.Reason);
      platform::FileIdentity there;
      EXPECT_TRUE(FileIdentityAt(checked.Path, there)) << checked.Path.Utf8;
      EXPECT_EQ(Key(there), Key(now)) << "the check looks at another file: " << checked.Path.Utf8;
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
        group.insert(Key(namedfiles::IdentityOf(tree.Root(), file->Name)));
      }
      if (group.size() >= 2) expected.insert(group);
    }
    RunScan({tree.Root()}, Criteria(4), true, reports);
    EXPECT_EQ(GroupsByIdentity(), expected);
  }
}

}  // namespace

#ifdef _WIN32
namespace {

// Names the code page can't spell, in a folder it can't spell either: each
// file gets a row and keeps its own name beside the tables, with its short
// name as Name where the volume makes short names, and else a Name that
// names no file. Names the code page spells keep nothing beside.
TEST(ExactRows, EntriesKeepTheirOwnNames) {
  for (const namedfiles::TVolume& volume : namedfiles::Volumes()) {
    SCOPED_TRACE(volume.What);
    std::optional<namedfiles::TVolumeScope> noShortNames(std::in_place, volume);
    TTempTree tree;
    const std::vector<std::string> names = {"Café.txt", "Müller.pdf", "łódź.txt", "報告.txt",
                                            "😀.txt", "plain.txt", "Ärger.txt"};
    for (const std::string& name : names) ASSERT_TRUE(namedfiles::WriteFile(tree.Root(), name, "same"));
    std::wstring deep = std::filesystem::path(tree.Root()).wstring() + L"\u03a6\u03ac\u03ba\u03b5\u03bb\u03bf\u03c2";
    ASSERT_TRUE(CreateDirectoryW(deep.c_str(), nullptr));
    TRecorder reports;
    RunScan({tree.Root()}, Criteria(0), true, reports);
    noShortNames.reset();
    std::set<std::string> shown;
    for (const TFileEntry& e : FileTable) {
      const std::string* real = EntryFacts.OwnName(e);
      const std::string name(e.Name.View());
      if (name == "plain.txt") {
        EXPECT_EQ(real, nullptr);
        shown.insert(name);
        continue;
      }
      ASSERT_NE(real, nullptr) << name;
      shown.insert(*real);
      platform::FileIdentity id;
      if (volume.ShortNames) {
        EXPECT_EQ(name, namedfiles::ShortName(tree.Root(), *real));
        EXPECT_TRUE(FileIdentityAt(Real(FileEntryPath(e)), id));
      } else {
        EXPECT_NE(name.find('?'), std::string::npos) << name;
        EXPECT_FALSE(platform::FileExists(Real(FileEntryPath(e)))) << name;
      }
      // Either way the real path reaches the very file listed, and the
      // delete's check passes on it.
      const TRowVerdict checked = LookAtRow(e);
      EXPECT_EQ(checked.Verdict, TVerdict::HandOver) << *real;
      ASSERT_TRUE(FileIdentityAt(checked.Path, id)) << checked.Path.Utf8;
      EXPECT_EQ(id, EntryFacts.Identity(e)) << *real;
    }
    EXPECT_EQ(shown, std::set<std::string>(names.begin(), names.end()));
    bool folderNamed = false;
    for (std::size_t i = 1; i < FolderTable.size(); ++i) {
      const std::string* real = EntryFacts.FolderOwnName(static_cast<std::int32_t>(i));
      if (real != nullptr) folderNamed = *real == "Φάκελος";
    }
    EXPECT_TRUE(folderNamed);
  }
}

// The name criterion and the "Name" sort take the own names: "Café" and
// "Cafè" are no same name though their short names (or "?" forms) may be.
TEST(ExactRows, OwnNamesAreMatchedAndSortedByThemselves) {
  for (const namedfiles::TVolume& volume : namedfiles::Volumes()) {
    SCOPED_TRACE(volume.What);
    const namedfiles::TVolumeScope scope(volume);
    TTempTree tree;
    const std::string a = tree.MakeFolder("a"), b = tree.MakeFolder("b");
    for (const char* name : {"Café.txt", "Cafè.txt", "Ärger.txt", "Müller.pdf", "zz.txt"})
      ASSERT_TRUE(namedfiles::WriteFile(a, name, "same"));
    ASSERT_TRUE(namedfiles::WriteFile(b, "CAFÉ.TXT", "same"));
    TRecorder reports;
    RunScan({tree.Root()}, Criteria(1), true, reports);
    std::map<std::uint32_t, std::set<std::string>> groups;
    for (const TFileEntry& e : FileTable) groups[e.Group].insert(FileEntryRealName(e));
    EXPECT_EQ(groups.size(), 1u);
    EXPECT_EQ(groups.begin()->second, (std::set<std::string>{"Café.txt", "CAFÉ.TXT"}));

    RunScan({tree.Root()}, Criteria(0), true, reports);
    SortFiles("Name");
    for (std::size_t i = 1; i < FileTable.size(); ++i) {
      const std::wstring x = platform::FromUtf8(FileEntryRealName(FileTable[i - 1]));
      const std::wstring y = platform::FromUtf8(FileEntryRealName(FileTable[i]));
      EXPECT_LE(CompareStringW(LOCALE_USER_DEFAULT, NORM_IGNORECASE, x.data(), static_cast<int>(x.size()),
                               y.data(), static_cast<int>(y.size())),
                CSTR_EQUAL)
          << platform::ToUtf8(x) << " before " << platform::ToUtf8(y);
    }
  }
}

}  // namespace
#endif
