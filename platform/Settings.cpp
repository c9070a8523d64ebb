// The settings file's text, shared by both builds: a first line that names
// the program and the format, one "name=value" line per value (a value's
// line breaks, and "%", written as %0A, %0D and %25), and a last line
// "check=" with the FNV-1a checksum of every byte before it, in hex.
#include "platform/Settings.h"

#include <cstdio>
#include <cstring>

#include "platform/FileIo.h"
#include "platform/Utf8.h"

namespace platform {

RealPath (*SettingsFileSeam)() = nullptr;

namespace {

constexpr std::string_view kFirstLine = "Сверкол: настройки 1\n";
constexpr std::string_view kCheck = "check=";
constexpr std::size_t kMostBytes = 1 << 20;

std::uint32_t Checksum(std::string_view bytes) {
  std::uint32_t h = 2166136261u;
  for (const char c : bytes) h = (h ^ static_cast<unsigned char>(c)) * 16777619u;
  return h;
}

std::string Hex(std::uint32_t value) {
  char text[9];
  std::snprintf(text, sizeof text, "%08x", value);
  return text;
}

std::string Escaped(std::string_view value) {
  std::string out;
  for (const char c : value) {
    if (c == '%') out += "%25";
    else if (c == '\n') out += "%0A";
    else if (c == '\r') out += "%0D";
    else out += c;
  }
  return out;
}

bool Unescaped(std::string_view text, std::string& value) {
  value.clear();
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '%') {
      value += text[i];
      continue;
    }
    const std::string_view code = text.substr(i + 1, 2);
    if (code == "25") value += '%';
    else if (code == "0A") value += '\n';
    else if (code == "0D") value += '\r';
    else return false;
    i += 2;
  }
  return true;
}

}  // namespace

std::string SettingsText(const TSettingValues& values) {
  std::string text(kFirstLine);
  for (const auto& [name, value] : values) text += name + "=" + Escaped(value) + "\n";
  return text + std::string(kCheck) + Hex(Checksum(text)) + "\n";
}

bool ParseSettingsText(std::string_view text, TSettingValues& values) {
  values.clear();
  if (!text.starts_with(kFirstLine) || !IsUtf8(text)) return false;
  const std::size_t check = text.rfind(kCheck);
  if (check == std::string_view::npos || (check > 0 && text[check - 1] != '\n') ||
      text.substr(check) != std::string(kCheck) + Hex(Checksum(text.substr(0, check))) + "\n")
    return false;
  TSettingValues read;
  std::size_t at = kFirstLine.size();
  while (at < check) {
    const std::size_t end = text.find('\n', at);
    const std::string_view line = text.substr(at, end - at);
    at = end + 1;
    const std::size_t equals = line.find('=');
    if (equals == std::string_view::npos || equals == 0 || line.find('\r') != std::string_view::npos)
      return false;
    std::string value;
    if (!Unescaped(line.substr(equals + 1), value)) return false;
    read.emplace_back(std::string(line.substr(0, equals)), std::move(value));
  }
  values = std::move(read);
  return true;
}

bool ReadSettings(TSettingValues& values) {
  values.clear();
  const RealPath path = SettingsFile();
  ReadOnlyFile file;
  if (path.Utf8.empty() || !file.Open(path)) return false;
  const std::int64_t length = file.Length();
  if (length < 0 || static_cast<std::uint64_t>(length) > kMostBytes) return false;
  std::string text(static_cast<std::size_t>(length), '\0');
  if (length > 0 && !file.ReadExact(text.data(), text.size())) return false;
  return ParseSettingsText(text, values);
}

bool WriteSettings(const TSettingValues& values) {
  for (const auto& [name, value] : values)
    if (name.empty() || name.find_first_of("=\r\n") != std::string::npos) return false;
  const RealPath path = SettingsFile();
  if (path.Utf8.empty() || MakeFolders(FolderOf(path)) != 0) return false;
  const std::string text = SettingsText(values);
  const RealPath temporary{path.Utf8 + ".tmp"};
  RemoveFile(temporary);  // left by a write that did not end
  IoFile file;
  int error = file.CreateNew(temporary);
  if (error == 0) error = file.WriteExact(text.data(), text.size());
  const int closed = file.Close();
  if (error == 0) error = closed;
  if (error == 0) error = ReplaceWith(temporary, path);
  if (error != 0) RemoveFile(temporary);
  return error == 0;
}

}  // namespace platform
