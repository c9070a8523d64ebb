#include "app/scan/Options.h"

#include <string_view>
#include <utility>

#include "app/scan/Console.h"

namespace {

struct TOptionSpec {
  char Short;  // 0 for a long option only
  std::string_view Long;
  bool TakesValue;
  void (*Apply)(TScanOptions&, const std::string& value);
};

const TOptionSpec kOptions[] = {
    {'n', "name", false, [](TScanOptions& o, const std::string&) { o.Name = true; }},
    {'s', "size", false, [](TScanOptions& o, const std::string&) { o.Size = true; }},
    {'c', "content", false, [](TScanOptions& o, const std::string&) { o.Content = true; }},
    {0, "no-criteria", false, [](TScanOptions& o, const std::string&) { o.NoCriteria = true; }},
    {0, "no-subfolders", false, [](TScanOptions& o, const std::string&) { o.Subfolders = false; }},
    {0, "no-cache", false, [](TScanOptions& o, const std::string&) { o.NoCache = true; }},
    {'t', "table", false, [](TScanOptions& o, const std::string&) { o.Table = true; }},
    {'0', "null", false, [](TScanOptions& o, const std::string&) { o.Null = true; }},
    {'o', "output", true, [](TScanOptions& o, const std::string& v) { o.Output = v; }},
    {'p', "print", true, [](TScanOptions& o, const std::string& v) { o.Print = v; }},
    {0, "select", true, [](TScanOptions& o, const std::string& v) { o.Select = v; }},
    {0, "summary", false, [](TScanOptions& o, const std::string&) { o.Summary = true; }},
    {'q', "quiet", false, [](TScanOptions& o, const std::string&) { o.Quiet = true; }},
    {'h', "help", false, [](TScanOptions& o, const std::string&) { o.Help = true; }},
    {'V', "version", false, [](TScanOptions& o, const std::string&) { o.Version = true; }},
};

std::string Quoted(std::string_view s) { return "«" + std::string(s) + "»"; }

// The long option that name names exactly or as the prefix of one only.
const TOptionSpec* FindLong(std::string_view name, std::string& error) {
  const TOptionSpec* found = nullptr;
  int prefixes = 0;
  for (const TOptionSpec& spec : kOptions) {
    if (spec.Long == name) return &spec;
    if (spec.Long.substr(0, name.size()) == name) {
      found = &spec;
      ++prefixes;
    }
  }
  if (prefixes == 1) return found;
  error = (prefixes == 0 ? "неизвестный параметр " : "неоднозначный параметр ") +
          Quoted("--" + std::string(name));
  return nullptr;
}

const TOptionSpec* FindShort(char c) {
  for (const TOptionSpec& spec : kOptions)
    if (spec.Short != 0 && spec.Short == c) return &spec;
  return nullptr;
}

// Whether path is a full one: from a drive's root (C:\ or C:/) or a
// network share's on Windows, from / elsewhere.
bool IsFullPath(std::string_view path) {
#ifdef _WIN32
  const auto separator = [](char c) { return c == '\\' || c == '/'; };
  if (path.size() >= 2 && separator(path[0]) && separator(path[1])) return true;
  return path.size() >= 3 && ((path[0] | 0x20) >= 'a' && (path[0] | 0x20) <= 'z') && path[1] == ':' &&
         separator(path[2]);
#else
  return !path.empty() && path[0] == '/';
#endif
}

std::string ParseSelectRule(const std::string& text, TSelectRule& rule) {
  constexpr std::string_view kKeep = "keep:";
  const std::pair<std::string_view, TKeepRule> keepRules[] = {
      {"first", TKeepRule::First}, {"oldest", TKeepRule::Oldest},
      {"newest", TKeepRule::Newest}, {"shortest", TKeepRule::Shortest}};
  for (const auto& [name, keep] : keepRules) {
    if (text == name) {
      rule.Keep = keep;
      return {};
    }
  }
  if (!text.starts_with(kKeep))
    return "неизвестное правило " + Quoted(text) +
           " параметра «--select» (возможны first, oldest, newest, shortest, keep:ПАПКА)";
  rule.KeepFolder = true;
  rule.Folder = text.substr(kKeep.size());
  if (rule.Folder.empty()) return "в правиле «keep:» параметра «--select» не указана папка";
  if (!IsFullPath(rule.Folder))
    return "папка правила " + Quoted(text) + " параметра «--select» должна быть указана полным путём";
  return {};
}

std::string CheckCombination(TScanOptions& o) {
  if (o.Help || o.Version) return {};
  if (!o.Select.empty()) {
    if (o.Table) return "параметр «--select» несовместим с «--table»";
    if (std::string error = ParseSelectRule(o.Select, o.Rule); !error.empty()) return error;
  }
  if (o.NoCriteria && (o.Name || o.Size || o.Content))
    return "параметр «--no-criteria» несовместим с «--name», «--size» и «--content»";
  if (!o.Print.empty()) {
    if (!o.Folders.empty() || o.Name || o.Size || o.Content || o.NoCriteria || !o.Subfolders ||
        !o.Output.empty() || o.NoCache)
      return "параметр «--print» несовместим с папками и параметрами сканирования";
    return {};
  }
  if (o.Folders.empty()) return "не указаны папки для сканирования";
  return {};
}

}  // namespace

TMatchCriteria TScanOptions::Criteria() const {
  if (NoCriteria) return {0, 0, 0};
  if (!Name && !Size && !Content) return {1, 1, 0};
  return {static_cast<std::uint8_t>(Name), static_cast<std::uint8_t>(Size),
          static_cast<std::uint8_t>(Content)};
}

std::string ParseScanOptions(const std::vector<std::string>& args, TScanOptions& options) {
  bool optionsEnded = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (optionsEnded || arg.size() < 2 || arg[0] != '-') {
      options.Folders.push_back(arg);
      continue;
    }
    if (arg == "--") {
      optionsEnded = true;
      continue;
    }
    if (arg[1] == '-') {
      const std::size_t equals = arg.find('=');
      const std::string_view name = std::string_view(arg).substr(2, equals - 2);
      std::string error;
      const TOptionSpec* spec = FindLong(name, error);
      if (spec == nullptr) return error;
      const std::string shown = Quoted("--" + std::string(spec->Long));
      std::string value;
      if (equals != std::string::npos) {
        if (!spec->TakesValue) return "параметр " + shown + " не допускает аргументов";
        value = arg.substr(equals + 1);
      } else if (spec->TakesValue) {
        if (i + 1 >= args.size()) return "параметр " + shown + " требует аргумент";
        value = args[++i];
      }
      if (spec->TakesValue && value.empty()) return "параметр " + shown + " требует аргумент";
      spec->Apply(options, value);
      continue;
    }
    // A bundle of short options; one that takes a value takes the rest of
    // the argument or, if nothing is left, the next argument.
    for (std::size_t k = 1; k < arg.size(); ++k) {
      const TOptionSpec* spec = FindShort(arg[k]);
      if (spec == nullptr) return "неизвестный параметр " + Quoted(std::string("-") + arg[k]);
      std::string value;
      if (spec->TakesValue) {
        if (k + 1 < arg.size()) {
          value = arg.substr(k + 1);
        } else if (i + 1 < args.size()) {
          value = args[++i];
        }
        if (value.empty()) return "параметр " + Quoted(std::string("-") + arg[k]) + " требует аргумент";
        spec->Apply(options, value);
        break;
      }
      spec->Apply(options, value);
    }
  }
  return CheckCombination(options);
}
