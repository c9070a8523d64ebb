// One file, one row: a file or folder that the walk reaches under several
// paths (a link and its target, hard links) stands in the tables once, under
// its path without a link where the walk has one; and files whose content
// is not on the disk are never read for the content criterion.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "tests/support/ScanFixture.h"
#include "tests/support/ScopedSeam.h"
#include "tests/support/TempTree.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <sys/inotify.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace {

using TIdentity = std::pair<std::uint64_t, std::uint64_t>;
using TPaths = std::set<std::string>;

// The folder of link trees that make_link_trees.sh made for the test run.
std::string LinkTrees() { return RunFolder("SVERKOL_LINK_TREES"); }

// A row's path below root, with '/' between its parts.
std::string Below(const std::string& root, const TFileEntry& e) {
  std::string path = FileEntryPath(e);
  EXPECT_EQ(path.compare(0, root.size(), root), 0) << path;
  path.erase(0, root.size());
  std::replace(path.begin(), path.end(), '\\', '/');
  return path;
}

// What the file at path is, its links followed.
TIdentity Reached(const std::string& path) {
  platform::FileIdentity id;
  EXPECT_TRUE(FileIdentityAt(Real(path), id)) << path;
  return {id.Volume, id.Index};
}

struct TLinkCase {
  const char* Folder;  // made by make_link_trees.sh
  const char* Listed;  // the folder scanned, below Folder ("" for Folder itself)
  TPaths Rows;         // every file's row, below the listed folder
  std::set<TPaths> ContentGroups;
  // Where Wine differs: it shows a link to a file as a plain file (a link
  // to a folder as a reparse point), so the file and its link are rows of
  // one file and the first in table order stays.
  TPaths RowsUnderWine;
  bool LikeFdupes;  // the peer's groups are ours (it follows no link)
};

const std::vector<TLinkCase>& LinkCases() {
  static const std::vector<TLinkCase> cases = {
      {"folder-link", "",
       {"z/deep/target.bin", "z/deep/copy.bin"},
       {{"z/deep/target.bin", "z/deep/copy.bin"}}, {}, true},
      {"file-link", "",
       {"z/deep/t.bin", "z/other.bin"},
       {{"z/deep/t.bin", "z/other.bin"}},
       {"a_file", "z/other.bin"}, true},
      {"hard-links", "",
       {"a/h1", "copy"},
       {{"a/h1", "copy"}}, {}, true},
      // Reached only through links: the links are the files' only paths here.
      {"outside", "in",
       {"l.bin", "c.bin", "ext/f1", "ext/f2"},
       {{"l.bin", "c.bin"}, {"ext/f1", "ext/f2"}}, {}, false},
      // Both paths of one file hold a link: the first in table order stays.
      {"two-links", "in",
       {"b_flink", "copy"},
       {{"b_flink", "copy"}}, {}, false},
  };
  return cases;
}

#ifndef _WIN32
// The groups the peer finds in folder, each a set of identities. The peer
// is fdupes, which tools/setup.sh installs: a run without it fails here,
// loudly, rather than compare with no groups at all.
std::set<std::set<TIdentity>> PeerGroups(const std::string& folder) {
  std::set<std::set<TIdentity>> groups;
  const std::string command = "fdupes -r -q '" + folder + "'";
  std::FILE* out = popen(command.c_str(), "r");
  if (out == nullptr) {
    ADD_FAILURE() << "can't run: " << command;
    return groups;
  }
  std::set<TIdentity> group;
  char line[4096];
  while (std::fgets(line, sizeof line, out) != nullptr) {
    std::string path(line);
    while (!path.empty() && (path.back() == '\n' || path.back() == '\r')) path.pop_back();
    if (path.empty()) {
      if (!group.empty()) groups.insert(group);
      group.clear();
    } else {
      group.insert(Reached(path));
    }
  }
  if (!group.empty()) groups.insert(group);
  const int status = pclose(out);
  if (status != 0)
    ADD_FAILURE() << command << " ended with exit code " << (WIFEXITED(status) ? WEXITSTATUS(status) : -1)
                  << " (not installed? tools/setup.sh installs fdupes)";
  return groups;
}
#endif

TEST(Links, EachFileOnceUnderItsPathWithoutALink) {
  const std::string trees = LinkTrees();
  if (trees.empty()) GTEST_SKIP() << "no link trees made (SVERKOL_LINK_TREES)";
  for (const TLinkCase& c : LinkCases()) {
    SCOPED_TRACE(c.Folder);
    std::string root = trees + c.Folder + platform::kPathSeparator;
    if (*c.Listed != '\0') root += std::string(c.Listed) + platform::kPathSeparator;
    TPaths rows = c.Rows;
#ifdef _WIN32
    if (!c.RowsUnderWine.empty()) rows = c.RowsUnderWine;
#endif
    // Every file once, whatever the criterion: with none every row stays.
    TRecorder reports;
    RunScan({root}, Criteria(0), true, reports);
    TPaths found;
    std::set<TIdentity> files;
    for (const TFileEntry& e : FileTable) {
      found.insert(Below(root, e));
      EXPECT_TRUE(files.insert(Reached(FileEntryPath(e))).second) << "one file, two rows: " << FileEntryPath(e);
    }
    EXPECT_EQ(found, rows);

    // By content: the groups of equal files, each file in one at most.
    std::set<TPaths> groups;
    std::set<std::set<TIdentity>> byIdentity;
    for (const int bits : {4, 6}) {
      SCOPED_TRACE(bits);
      RunScan({root}, Criteria(bits), true, reports);
      std::map<std::uint32_t, TPaths> members;
      std::map<std::uint32_t, std::set<TIdentity>> identities;
      std::set<TIdentity> grouped;
      for (const TFileEntry& e : FileTable) {
        members[e.Group].insert(Below(root, e));
        identities[e.Group].insert(Reached(FileEntryPath(e)));
        EXPECT_TRUE(grouped.insert(Reached(FileEntryPath(e))).second)
            << "in two groups, or its own duplicate: " << FileEntryPath(e);
      }
      groups.clear();
      byIdentity.clear();
      for (const auto& [g, paths] : members) groups.insert(paths);
      for (const auto& [g, ids] : identities) byIdentity.insert(ids);
      // A file's group member is its row, wherever the case names it.
      std::set<TPaths> expected;
      for (const TPaths& group : c.ContentGroups) {
        TPaths asRows;
        for (const std::string& p : group)
          for (const std::string& r : rows)
            if (Reached(root + r) == Reached(root + p)) asRows.insert(r);
        expected.insert(asRows);
      }
      EXPECT_EQ(groups, expected);
    }
#ifndef _WIN32
    if (c.LikeFdupes) {
      EXPECT_EQ(byIdentity, PeerGroups(root)) << "the peer groups the same tree otherwise";
    }
#endif
  }
}

// The tables on a tree of links are the same with the folders listed ahead
// on several threads as on one.
TEST(Links, TheSameRowsWithTheWalkOnSeveralThreads) {
  const std::string trees = LinkTrees();
  if (trees.empty()) GTEST_SKIP() << "no link trees made (SVERKOL_LINK_TREES)";
  for (const unsigned threads : {1u, 4u}) {
    SetWalkThreads(threads);
    RunScan({trees}, Criteria(0), true);
    SetWalkThreads(0);
    static TTables one;
    if (threads == 1) {
      one = TTables::Take();
      continue;
    }
    EXPECT_EQ(Difference(one, TTables::Take()), "");
  }
}

// The seam marks every file of this name as a placeholder.
bool IsCloudFile(std::string_view name) { return name == "cloud.bin"; }

#ifndef _WIN32
// Counts the opens of the watched files from its start.
class TOpenWatch {
 public:
  explicit TOpenWatch(const std::vector<std::string>& paths) : fd_(inotify_init1(IN_NONBLOCK)) {
    EXPECT_GE(fd_, 0);
    for (const std::string& p : paths) EXPECT_GE(inotify_add_watch(fd_, p.c_str(), IN_OPEN), 0) << p;
  }
  ~TOpenWatch() { close(fd_); }
  TOpenWatch(const TOpenWatch&) = delete;
  TOpenWatch& operator=(const TOpenWatch&) = delete;
  int Opens() {
    alignas(inotify_event) char buffer[4096];
    int opens = 0;
    for (ssize_t got; (got = read(fd_, buffer, sizeof buffer)) > 0;) {
      for (char* at = buffer; at < buffer + got;) {
        const auto* event = reinterpret_cast<const inotify_event*>(at);
        if ((event->mask & IN_OPEN) != 0) ++opens;
        at += sizeof(inotify_event) + event->len;
      }
    }
    return opens;
  }

 private:
  int fd_;
};
#endif

// A placeholder matches by name and size, and is never read: with the
// content criterion it joins no group, not even with another placeholder
// of the same bytes.
TEST(Placeholders, NeverReadForContent) {
  TTempTree tree;
  tree.Files({{"a.bin", "same"}, {"b.bin", "same"}, {"cloud.bin", "same"}, {"sub/cloud.bin", "same"}});
  std::optional<TScopedSeam<decltype(platform::PlaceholderSeam)>> placeholders;
  placeholders.emplace(platform::PlaceholderSeam, &IsCloudFile);
  struct TCase {
    int Bits;
    std::set<TPaths> Groups;
    bool ReadsA;  // a.bin is read (that the watch sees an open)
  };
  const TCase cases[] = {
      {4, {{"a.bin", "b.bin"}}, true},
      {6, {{"a.bin", "b.bin"}}, true},
      {5, {}, false},  // only the placeholders share a name
      {2, {{"a.bin", "b.bin", "cloud.bin", "sub/cloud.bin"}}, false},
      {3, {{"cloud.bin", "sub/cloud.bin"}}, false},
      {1, {{"cloud.bin", "sub/cloud.bin"}}, false},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Bits);
#ifndef _WIN32
    TOpenWatch placeholderOpens({tree.Path("cloud.bin"), tree.Path("sub/cloud.bin")});
    TOpenWatch aOpens({tree.Path("a.bin")});
#endif
    TRecorder reports;
    RunScan({tree.Root()}, Criteria(c.Bits), true, reports);
    std::map<std::uint32_t, TPaths> members;
    for (const TFileEntry& e : FileTable) {
      const std::string path = Below(tree.Root(), e);
      members[e.Group].insert(path);
      // The mark stays with its row past the pruning.
      EXPECT_EQ(EntryFacts.IsPlaceholder(e), path.find("cloud") != std::string::npos) << path;
    }
    std::set<TPaths> groups;
    for (const auto& [g, paths] : members) groups.insert(paths);
    EXPECT_EQ(groups, c.Groups);
#ifndef _WIN32
    // A placeholder is never opened; a.bin is where it is read, which
    // shows that the watch sees the scan's opens.
    EXPECT_EQ(placeholderOpens.Opens(), 0);
    EXPECT_EQ(aOpens.Opens() > 0, c.ReadsA);
#endif
  }
  // Once the files are on the disk, the next scan reads them: no mark
  // stays from the scan before.
  placeholders.reset();
  RunScan({tree.Root()}, Criteria(4), true);
  EXPECT_EQ(FileTable.size(), 4u);
  EXPECT_FALSE(EntryFacts.HasPlaceholders());
}

}  // namespace

#ifdef _WIN32
namespace {

// The listing's own attributes, where the file system lets them be set: a
// file marked offline is a placeholder, and no content group takes it.
TEST(Placeholders, AnOfflineFileIsOne) {
  TTempTree tree;
  tree.Files({{"a.bin", "same"}, {"b.bin", "same"}, {"offline.bin", "same"}});
  const std::string offline = tree.Path("offline.bin");
  if (!SetFileAttributesA(offline.c_str(), FILE_ATTRIBUTE_OFFLINE) ||
      (GetFileAttributesA(offline.c_str()) & FILE_ATTRIBUTE_OFFLINE) == 0)
    GTEST_SKIP() << "the file system keeps no offline attribute";
  platform::DirectoryListing listing;
  ASSERT_TRUE(listing.Open(Real(tree.Root())));
  platform::DirEntry entry;
  int placeholders = 0;
  while (listing.Next(entry)) {
    EXPECT_EQ(entry.IsPlaceholder, entry.Name == "offline.bin") << entry.Name;
    placeholders += entry.IsPlaceholder ? 1 : 0;
  }
  EXPECT_EQ(placeholders, 1);
  listing.Close();
  RunScan({tree.Root()}, Criteria(4), true);
  std::set<std::string> grouped;
  for (const TFileEntry& e : FileTable) grouped.insert(std::string(e.Name.View()));
  EXPECT_EQ(grouped, (std::set<std::string>{"a.bin", "b.bin"}));
  SetFileAttributesA(offline.c_str(), FILE_ATTRIBUTE_NORMAL);
}

}  // namespace
#endif
