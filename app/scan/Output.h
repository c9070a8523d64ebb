// The console scanner's two output formats, written from the tables.
#pragma once

#include <cstdint>
#include <string>

#include "app/scan/Console.h"
#include "engine/Selection.h"

// The groups: the full path of each file, one a line, a blank line between
// groups. Groups come in the order of their first member in FileTable and
// their members in table order; files of no group (0) are left out. With
// null every path ends in a NUL instead of a newline, and the empty line
// between groups is a NUL alone.
void WriteGroups(IConsole& console, bool null = false);

// A tab-separated table with the result window's columns, a header line
// first, then one line per FileTable entry in table order: group, name,
// size, time, folder. With null every field, the last of a line too, ends
// in a NUL instead of a tab or a newline: each line is five fields.
void WriteTable(IConsole& console, bool null = false);

// The full paths of the rows of rows, in table order, each ending in a
// newline, or with null in a NUL; nothing between groups.
void WritePaths(IConsole& console, const TRowSet& rows, bool null = false);

// The summary's lines: the result's groups, files and the bytes that
// deleting all but one file of each group would free (where the content
// was not compared, the bytes beyond one file a group, not said to be
// freed); with selected, also how many files are selected and their bytes.
std::string SummaryText(const TResultSummary& summary, const TRowSet* selected = nullptr);

// A packed MS-DOS date and time as "YYYY-MM-DD HH:MM:SS", its fields as
// they are packed even when they make no valid date.
std::string DosTimeText(std::int32_t time);
