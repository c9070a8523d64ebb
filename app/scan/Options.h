// The console scanner's command line.
#pragma once

#include <string>
#include <vector>

#include "engine/Filters.h"
#include "engine/Selection.h"
#include "engine/Shared.h"

// --select's rule: all but one in each group, kept by Keep, or with
// KeepFolder every row outside Folder in each group with a row in it.
struct TSelectRule {
  bool KeepFolder = false;
  TKeepRule Keep = TKeepRule::First;
  std::string Folder;  // a full path, as given
};

struct TScanOptions {
  bool Help = false;
  bool Version = false;
  // Criteria: with none of these given, the main window's defaults (name
  // and size); NoCriteria asks for none at all.
  bool Name = false, Size = false, Content = false, NoCriteria = false;
  bool Subfolders = true;
  bool Table = false;
  bool Null = false;  // -0: NUL in place of the newline (and the tab)
  bool Quiet = false;
  std::string Output;  // a result file to write, "" for none
  std::string Print;   // a result file to print instead of scanning
  std::string Select;  // --select's rule as given, "" for none; parsed into Rule
  TSelectRule Rule;
  bool Summary = false;
  bool NoCache = false;  // --no-cache: the content cache neither read nor written
  std::vector<std::string> Folders;

  // What the scan leaves out and what it names: the filters as given
  // (sizes parsed, folders as typed: the scanner makes them absolute), and
  // -v (every path that could not be read, not the first few).
  TScanFilters Filters;
  std::string MinSizeText, MaxSizeText;  // as given, "" for none
  bool Verbose = false;

  TMatchCriteria Criteria() const;
};

// Parses the arguments after the program's name in the manner of GNU tools:
// short options may be bundled (-nsc), an option's value may follow it or
// be attached (-oFILE, --output=FILE), long options may be shortened to any
// unambiguous prefix, and "--" ends the options. Returns "" or the text of
// the first error.
std::string ParseScanOptions(const std::vector<std::string>& args, TScanOptions& options);
