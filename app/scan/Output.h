// The console scanner's two output formats, written from the tables.
#pragma once

#include <cstdint>
#include <string>

#include "app/scan/Console.h"

// The groups: the full path of each file, one a line, a blank line between
// groups. Groups come in the order of their first member in FileTable and
// their members in table order; files of no group (0) are left out.
void WriteGroups(IConsole& console);

// A tab-separated table with the result window's columns, a header line
// first, then one line per FileTable entry in table order: group, name,
// size, time, folder.
void WriteTable(IConsole& console);

// A packed MS-DOS date and time as "YYYY-MM-DD HH:MM:SS", its fields as
// they are packed even when they make no valid date.
std::string DosTimeText(std::int32_t time);
