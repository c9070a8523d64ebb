#include "app/scan/Options.h"

#include <initializer_list>
#include <span>
#include <string_view>
#include <tuple>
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

// What the scan leaves out, and what it names of what it could not read.
// A mask option may come more than once (or hold several masks parted by
// ";"): each adds its masks.
void AddMasks(std::string& masks, const std::string& value) { (masks += masks.empty() ? "" : "; ") += value; }

const TOptionSpec kFilterOptions[] = {
    {0, "min-size", true, [](TScanOptions& o, const std::string& v) { o.MinSizeText = v; }},
    {0, "max-size", true, [](TScanOptions& o, const std::string& v) { o.MaxSizeText = v; }},
    {0, "exclude", true, [](TScanOptions& o, const std::string& v) { o.Filters.LeftOutFolders.push_back({v}); }},
    {0, "include-name", true, [](TScanOptions& o, const std::string& v) { AddMasks(o.Filters.TakeNames, v); }},
    {0, "exclude-name", true, [](TScanOptions& o, const std::string& v) { AddMasks(o.Filters.SkipNames, v); }},
    {0, "skip-system", false, [](TScanOptions& o, const std::string&) { o.Filters.SkipSystemFolders = true; }},
    {'v', "verbose", false, [](TScanOptions& o, const std::string&) { o.Verbose = true; }},
};

// Every option, block by block.
template <typename F>
const TOptionSpec* FindOption(F matches) {
  for (const std::span<const TOptionSpec> block : {std::span<const TOptionSpec>(kOptions), std::span<const TOptionSpec>(kFilterOptions)})
    for (const TOptionSpec& spec : block)
      if (matches(spec)) return &spec;
  return nullptr;
}

std::string Quoted(std::string_view s) { return "«" + std::string(s) + "»"; }

// The long option that name names exactly or as the prefix of one only.
const TOptionSpec* FindLong(std::string_view name, std::string& error) {
  if (const TOptionSpec* exact = FindOption([name](const TOptionSpec& spec) { return spec.Long == name; }))
    return exact;
  const TOptionSpec* found = nullptr;
  int prefixes = 0;
  FindOption([&](const TOptionSpec& spec) {
    if (spec.Long.substr(0, name.size()) == name) {
      found = &spec;
      ++prefixes;
    }
    return false;
  });
  if (prefixes == 1) return found;
  error = (prefixes == 0 ? "неизвестный параметр " : "неоднозначный параметр ") +
          Quoted("--" + std::string(name));
  return nullptr;
}

const TOptionSpec* FindShort(char c) {
  return FindOption([c](const TOptionSpec& spec) { return spec.Short != 0 && spec.Short == c; });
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

// The filters' sizes parsed, and what the filters are checked for.
std::string CheckFilterOptions(TScanOptions& o) {
  for (const auto& [text, bytes, name] :
       {std::tuple{&o.MinSizeText, &o.Filters.MinSize, "--min-size"},
        std::tuple{&o.MaxSizeText, &o.Filters.MaxSize, "--max-size"}}) {
    if (text->empty()) continue;
    if (!ParseSize(*text, *bytes))
      return "размер " + Quoted(*text) + " параметра " + Quoted(name) +
             " не понят: нужно число байт, можно с единицей (10K, 1,5M, 2G, 100КБ)";
  }
  for (const platform::RealPath& folder : o.Filters.LeftOutFolders)
    if (folder.Utf8.empty()) return "параметр «--exclude» требует аргумент";
  if (o.Filters.MaxSize < o.Filters.MinSize)
    return "размер параметра «--max-size» (" + SizeText(o.Filters.MaxSize) + ") меньше размера «--min-size» (" +
           SizeText(o.Filters.MinSize) + ")";
  for (const auto& [masks, name] : {std::pair{&o.Filters.TakeNames, "--include-name"},
                                    std::pair{&o.Filters.SkipNames, "--exclude-name"}}) {
    TNameMasks parsed;
    if (masks->empty()) continue;
    if (const std::string error = parsed.Parse(*masks); !error.empty())
      return "параметр " + Quoted(name) + ": " + error;
  }
  // The folders are checked once the scanner has made them absolute.
  return {};
}

bool AnyFilterOption(const TScanOptions& o) {
  return o.Filters.Any() || !o.MinSizeText.empty() || !o.MaxSizeText.empty();
}

std::string CheckCombination(TScanOptions& o) {
  if (o.Help || o.Version) return {};
  if (std::string error = CheckFilterOptions(o); !error.empty()) return error;
  if (!o.Select.empty()) {
    if (o.Table) return "параметр «--select» несовместим с «--table»";
    if (std::string error = ParseSelectRule(o.Select, o.Rule); !error.empty()) return error;
  }
  if (o.NoCriteria && (o.Name || o.Size || o.Content))
    return "параметр «--no-criteria» несовместим с «--name», «--size» и «--content»";
  if (!o.Print.empty()) {
    if (!o.Folders.empty() || o.Name || o.Size || o.Content || o.NoCriteria || !o.Subfolders ||
        !o.Output.empty() || AnyFilterOption(o) || o.NoCache)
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
