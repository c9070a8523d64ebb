// The program's settings between runs: named values (UTF-8) in a small
// text file under the user's application data (on Windows
// %APPDATA%\Сверкол\settings.txt, elsewhere $XDG_CONFIG_HOME/sverkol/settings
// or ~/.config/sverkol/settings). A file that is missing, cut short or
// changed by anything but the program reads as no settings at all.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "platform/Platform.h"

namespace platform {

using TSettingValues = std::vector<std::pair<std::string, std::string>>;

// Where the settings file lies; "" where the system gives no place for it.
RealPath SettingsFile();
// For tests: the path SettingsFile gives in place of the user's; nullptr
// (the default): the user's.
extern RealPath (*SettingsFileSeam)();

// The values in the file's order; false (values empty) when the file is
// missing or damaged: a first line not the program's, a line that is no
// name and value, a check line that does not match what it follows, or
// none.
bool ReadSettings(TSettingValues& values);
// Writes the values (a name holds no "=" and no line break; a value any
// text) to a temporary file beside the settings file, which then replaces
// it in one step, its folder made where there is none yet. false when that
// fails; the file as it was.
bool WriteSettings(const TSettingValues& values);

// The file's text for the values, and the values of a text (false for a
// damaged one): what ReadSettings and WriteSettings read and write.
std::string SettingsText(const TSettingValues& values);
bool ParseSettingsText(std::string_view text, TSettingValues& values);

}  // namespace platform
