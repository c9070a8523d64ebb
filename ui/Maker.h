// The program's title and its makers' lines, shown at start-up, in the
// about box and at the end of the help text. Each kept in one place.
#pragma once

#include <string_view>

#include "Version.h"

namespace ui {

inline constexpr std::string_view kProgramTitle = "Сверкол";
inline constexpr std::string_view kVersionLine = "Сверкол " SVERKOL_VERSION_TEXT;
inline constexpr std::string_view kVersionLabel = "Версия " SVERKOL_VERSION_TEXT;

inline constexpr std::string_view kMakerCredit = "Команда разработчиков Сверкол";
inline constexpr std::string_view kMakerMail = "team@sverkol.example";
inline constexpr std::string_view kMakerWeb = "www.sverkol.example";
inline constexpr std::string_view kMakerSecondWeb = "forum.sverkol.example";

}  // namespace ui
