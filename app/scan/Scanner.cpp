#include "app/scan/Scanner.h"

#include <algorithm>
#include <string>

#include "app/scan/Options.h"
#include "app/scan/Output.h"
#include "app/scan/Reports.h"
#include "engine/ContentCache.h"
#include "engine/Filters.h"
#include "engine/Scan.h"
#include "engine/Verdicts.h"
#include "platform/FileIo.h"
#include "resultfile/ResultFile.h"

#include "Version.h"

namespace {

constexpr std::string_view kProgram = "sverkol-scan";
// How many paths of what could not be read are named without -v.
constexpr std::size_t kLeftOutNamed = 5;

// Where the content cache lives (DefaultContentCacheFile), for the help.
#ifdef _WIN32
#define CACHE_PLACE "%LOCALAPPDATA%\\Sverkol\\content.cache"
#else
#define CACHE_PLACE "$XDG_CACHE_HOME/sverkol/content.cache\n(без XDG_CACHE_HOME — ~/.cache/sverkol/content.cache)"
#endif

constexpr std::string_view kHelp =
    "Использование: sverkol-scan [ПАРАМЕТР]... ПАПКА...\n"
    "  или:  sverkol-scan --print=ФАЙЛ [--table | --select=ПРАВИЛО] [-0] [--summary]\n"
    "Ищет в ПАПКАХ (и в их подпапках) дубликаты файлов и выводит их группы:\n"
    "полный путь каждого файла в своей строке, группы разделены пустой строкой.\n"
    "\n"
    "Признаки дубликата (любое сочетание; если ни один не указан — имя и размер):\n"
    "  -n, --name             одинаковое имя (без учёта регистра букв)\n"
    "  -s, --size             одинаковый размер\n"
    "  -c, --content          одинаковое содержимое (побайтно)\n"
    "      --no-criteria      без признаков: все найденные файлы — одна группа\n"
    "\n"
    "Сканирование:\n"
    "      --no-subfolders    не сканировать подпапки\n"
    "      --no-cache         не читать и не записывать кэш сравнений (ниже)\n"
    "\n"
    "Фильтры (пропущенный файл не читается и не сравнивается, пропущенная папка\n"
    "не просматривается; среди остальных файлов группы те же, что и без фильтров):\n"
    "      --min-size=РАЗМЕР  пропускать файлы меньше РАЗМЕРА: число байт или\n"
    "                         с единицей, по 1024: 100K, 1,5M, 2G, 100КБ, 2 ГБ\n"
    "      --max-size=РАЗМЕР  пропускать файлы больше РАЗМЕРА\n"
    "      --exclude=ПАПКА    пропускать ПАПКУ со всем, что в ней, как бы ни была\n"
    "                         записана и по какой бы ссылке ни встретилась\n"
    "                         (можно указать несколько раз)\n"
    "      --include-name=МАСКА  брать только файлы, имя которых подходит под\n"
    "                         МАСКУ (* — любые знаки, ? — один знак; без учёта\n"
    "                         регистра; несколько масок через «;» или повтором\n"
    "                         параметра: «*.jpg; *.png»)\n"
    "      --exclude-name=МАСКА  пропускать файлы, имя которых подходит под МАСКУ\n"
    "                         («~*; *.tmp»)\n"
#ifdef _WIN32
    "      --skip-system      пропускать папки системы: Windows, Program Files,\n"
    "                         ProgramData, корзину, System Volume Information —\n"
    "                         на любом диске, где бы их ни встретило сканирование\n"
#else
    "      --skip-system      пропускать папки системы: /proc, /sys, /dev, /run, а в\n"
    "                         корне любого тома — Windows, Program Files,\n"
    "                         ProgramData, корзину, System Volume Information\n"
#endif
    "  -v, --verbose          называть все пути, которые не удалось прочитать\n"
    "                         (без него — только первые несколько)\n"
    "\n"
    "Вывод:\n"
    "  -t, --table            таблица, поля через табуляцию: группа, имя, размер,\n"
    "                         время (ГГГГ-ММ-ДД чч:мм:сс), папка; первая строка —\n"
    "                         заголовки\n"
    "  -0, --null             завершать каждый путь нулевым байтом, а не переводом\n"
    "                         строки (так имена с переводом строки или табуляцией\n"
    "                         не ломают вывод); группы разделены лишним нулевым\n"
    "                         байтом; с --table нулевым байтом завершается каждое\n"
    "                         поле, и каждая строка таблицы — пять полей подряд\n"
    "  -o, --output=ФАЙЛ      сохранить результат в ФАЙЛ (.svk), который открывает\n"
    "                         окно результата программы\n"
    "  -p, --print=ФАЙЛ       вывести сохранённый результат вместо сканирования\n"
    "      --select=ПРАВИЛО   вывести только пути файлов, которые выбирает ПРАВИЛО,\n"
    "                         по одному в строке, без пустых строк между группами\n"
    "                         (с --null каждый путь завершается нулевым байтом):\n"
    "                         first, oldest, newest, shortest — в каждой группе все\n"
    "                         файлы, кроме первого, самого старого, самого нового\n"
    "                         или с самым коротким полным путём (из равных остаётся\n"
    "                         первый); keep:ПАПКА — в каждой группе, где есть файл\n"
    "                         в ПАПКЕ (полный путь) или в её подпапках, все файлы\n"
    "                         вне её. Ни одна группа не выбирается целиком; сами\n"
    "                         файлы не удаляются (список можно передать, например,\n"
    "                         «xargs -0»). Перед выводом каждый файл проверяется,\n"
    "                         как перед удалением из окна программы: путь файла,\n"
    "                         который изменился после сканирования (или не такой,\n"
    "                         как в ФАЙЛЕ), лежит за ссылкой, задан не полностью\n"
    "                         или назвал бы другой файл, не выводится, как и путь,\n"
    "                         после удаления которого в группе не осталось бы ни\n"
    "                         одной копии; такие пути названы в стандартном потоке\n"
    "                         ошибок с причиной. Без -c там же сказано, что\n"
    "                         содержимое не сравнивалось\n"
    "      --summary          закончить вывод итогом: сколько групп и файлов и\n"
    "                         сколько байт освободит удаление всех файлов группы,\n"
    "                         кроме одного; с --select — и сколько файлов выбрано;\n"
    "                         с --select, --table или --null итог выводится\n"
    "                         в стандартный поток ошибок, чтобы вывод оставался\n"
    "                         списком только путей или таблицей\n"
    "  -q, --quiet            не выводить ход сканирования\n"
    "  -h, --help             показать эту справку и выйти\n"
    "  -V, --version          показать версию и выйти\n"
    "\n"
    "Ход сканирования выводится в стандартный поток ошибок: на терминал — одной\n"
    "обновляемой строкой с этапом и счётчиком, в файл или канал — только названия\n"
    "этапов, по одному в строке (счётчики там не нужны и раздули бы журнал).\n"
    "Ctrl+C прерывает сканирование на любом этапе (повторное нажатие завершает\n"
    "программу сразу), а до и после сканирования завершает программу сразу; в\n"
    "любом случае ничего не выводится дальше, файл для -o не записывается, и\n"
    "начатый временный файл удаляется. В конце (и с -q) в стандартный поток\n"
    "ошибок выводится строка с числом папок и файлов, которые не удалось\n"
    "прочитать, если такие были, и их пути; с фильтрами (без -q) — строка с\n"
    "фильтрами и числом пропущенных ими файлов и папок. Можно ли записать ФАЙЛ\n"
    "для -o, есть ли папки для --exclude и для «keep:», проверяется до начала\n"
    "сканирования.\n"
    "\n"
    "С --content то, что показало побайтное сравнение, сохраняется в кэше\n"
    "сравнений, " CACHE_PLACE ".\n"
    "Следующее сканирование не читает снова файлы, которые с тех пор не менялись\n"
    "(тот же файл, размер, время изменения и время смены атрибутов), а новые\n"
    "и изменённые сравнивает как обычно: результат тот же, что и без кэша.\n"
    "\n"
    "Код возврата: 0 — успешно (в том числе если дубликатов нет); 1 — файл\n"
    "результата не удалось записать или прочитать; 2 — ошибка в параметрах,\n"
#ifdef _WIN32
    "папка не найдена (или её путь длиннее 128 знаков) или в папке «keep:» нет\n"
    "ни одного файла результата; 3 — не удалось записать\n"
#else
    "папка не найдена или в папке «keep:» нет ни одного файла результата;\n"
    "3 — не удалось записать\n"
#endif
    "вывод (когда читающая вывод программа закрыла канал, не дочитав его, —\n"
    "без сообщения); 4 — сканирование не удалось из-за ошибки (какой —\n"
    "сказано в стандартном потоке ошибок); 130 — прервано по Ctrl+C.\n";

constexpr std::string_view kVersion = "sverkol-scan (Сверкол) " SVERKOL_VERSION_TEXT "\n";

std::string Quoted(const std::string& utf8) { return "«" + utf8 + "»"; }

void Error(IConsole& console, const std::string& text) {
  console.Err(std::string(kProgram) + ": " + text + "\n");
}

// Why a result file could not be read, in the scanner's words (the
// window's box shows the system's texts, as they are).
std::string ReadFailure(const TResultFileStatus& status) {
  if (status.Kind == TResultFileStatus::TKind::WrongType)
    return "это не файл результата или он повреждён (" + std::string(kWrongFileType) + ")";
  switch (status.Code) {
    case platform::kIoFileNotFound: return "такого файла нет";
    case platform::kIoInvalidFilename: return "такого файла нет: нет папки, в которой он должен быть, или путь неверен";
    case platform::kIoTooManyOpenFiles: return "открыто слишком много файлов";
    case platform::kIoAccessDenied: return "нет доступа к файлу, или это не файл";
    case platform::kIoReadBeyondEnd: return "файл короче, чем должен быть: он повреждён или записан не до конца";
    default: return "ошибка ввода-вывода " + std::to_string(status.Code);
  }
}

// Why a result file could not be written there, in the scanner's words.
std::string WriteFailure(const TResultFileStatus& status, const RealPath& path) {
  RealPath folder = platform::FolderOf(path);
  if (folder.Utf8.empty()) folder = AbsoluteFolder(RealPath{"."});
  const std::string where = Quoted(folder.Utf8);
  if (!FolderExists(folder)) return "папки " + where + " нет";
  switch (status.Code) {
    case platform::kIoFileNotFound:
    case platform::kIoInvalidFilename: return "в папке " + where + " нельзя создать файл";
    case platform::kIoTooManyOpenFiles: return "открыто слишком много файлов";
    case platform::kIoAccessDenied: return "нет права записи в папку " + where + " или в этот файл, или это папка";
    case platform::kIoDiskFull: return "на диске не хватило места";
    default: return "ошибка ввода-вывода " + std::to_string(status.Code);
  }
}

TRowSet SelectedRows(const TSelectRule& rule) {
  if (!rule.KeepFolder) return SelectAllButOne(rule.Keep);
  // "." and ".." resolved; any spelling of the folder (its short form, on
  // Windows another letter case) keeps the same rows.
  return SelectKeepFolder(AbsoluteFolder(RealPath{rule.Folder}));
}

// A keep: folder that no row of the result lies in keeps nothing and
// selects nothing: a typing error, not an empty selection. "" or the error.
std::string KeepFolderError(const TScanOptions& options) {
  if (options.Select.empty() || !options.Rule.KeepFolder || FileTable.empty()) return {};
  if (!RowsUnderFolder(AbsoluteFolder(RealPath{options.Rule.Folder})).empty()) return {};
  return "в папке " + Quoted(options.Rule.Folder) + " правила «keep:» нет ни одного файла результата";
}

// The rows of selected that may be printed for a script to act on: the
// window's checks before a delete, and no group left without a copy (a
// script asks no question). Every other row is named on standard error
// with why.
TRowSet Deletable(IConsole& console, const TRowSet& selected) {
  const std::vector<std::uint64_t> noLastCopy;
  TJudgeTerms terms;
  terms.LastCopiesAccepted = &noLastCopy;
  const TVerdicts verdicts = JudgeRows(selected, terms);
  TRowSet printed;
  for (std::size_t k = 0; k < selected.size(); ++k) {
    const TRowVerdict& v = verdicts.Rows[k];
    switch (v.Verdict) {
      case TVerdict::HandOver: printed.push_back(selected[k]); break;
      case TVerdict::WithAnother:
        Error(console, Quoted(v.Path.Utf8) + ": тот же файл, что и " + Quoted(verdicts.Rows[v.SameAs].Path.Utf8) +
                           ", выведен один раз");
        break;
      case TVerdict::NoFile: Error(console, Quoted(v.Path.Utf8) + ": файла нет, путь не выведен"); break;
      case TVerdict::Refused:
        Error(console, Quoted(v.Path.Utf8) + ": " + std::string(RefusalText(v.Reason)) + "; путь не выведен");
        break;
    }
  }
  return printed;
}

void WriteResult(IConsole& console, const TScanOptions& options) {
  TRowSet selected;
  if (!options.Select.empty()) {
    // Files alike by name or size only need not be copies.
    if (const std::string notCompared = ContentNotComparedText(MatchCriteria); !notCompared.empty())
      Error(console, notCompared + " (чтобы сравнить, укажите -c)");
    selected = Deletable(console, SelectedRows(options.Rule));
    WritePaths(console, selected, options.Null);
  } else if (options.Table) {
    WriteTable(console, options.Null);
  } else {
    WriteGroups(console, options.Null);
  }
  if (!options.Summary) return;
  const TResultSummary figures = SummarizeResult();
  const std::string summary = SummaryText(figures, options.Select.empty() ? nullptr : &selected);
  // A list for other programs (of paths, a table, NUL-ended) holds nothing
  // else: the summary goes beside it, where the reports go. After the
  // groups it follows a blank line, as a group would.
  if (!options.Select.empty() || options.Table || options.Null) {
    console.Err(summary);
  } else {
    // Whether groups were written, not whether the summary counts any: a
    // result saved after a clean-up holds groups of one row, which it
    // doesn't count.
    const bool groupsWritten = std::any_of(FileTable.begin(), FileTable.end(),
                                           [](const TFileEntry& e) { return e.Group != 0; });
    console.Out(groupsWritten ? "\n" + summary : summary);
  }
}

// What the scan could not read, on standard error, quiet or not (the groups
// don't show it): how many folders and files, then their paths, every one
// with -v, else the first few.
void WriteLeftOut(IConsole& console, bool verbose) {
  if (FoldersLeftOut == 0 && FilesLeftOut == 0) return;
  const std::vector<std::string> paths = LeftOutPaths();
  const std::uint64_t total = FoldersLeftOut.load() + FilesLeftOut.load();
  std::string text = std::string(kProgram) + ": не удалось прочитать папок: " + std::to_string(FoldersLeftOut.load()) +
                     ", файлов: " + std::to_string(FilesLeftOut.load()) + "\n";
  const std::size_t shown = verbose ? paths.size() : std::min(paths.size(), kLeftOutNamed);
  for (std::size_t i = 0; i < shown; ++i) text += "  " + paths[i] + "\n";
  if (shown < total)
    text += "  … и ещё " + std::to_string(total - shown) + " (все пути покажет параметр «-v»)\n";
  console.Err(text);
}

// The filters' line after the scan: which were on and what they left out.
void WriteFiltered(IConsole& console, const TScanOptions& options) {
  if (options.Quiet || !ResultFilters.Any()) return;
  console.Err("Фильтры: " + FiltersSummary(ResultFilters) + "; пропущено файлов: " +
              std::to_string(FilesFilteredOut.load()) + ", папок: " + std::to_string(FoldersFilteredOut.load()) +
              "\n");
}

// The folders to leave out as full paths, each an existing folder; "" or
// the error.
std::string AbsoluteLeftOutFolders(TScanFilters& filters) {
  for (platform::RealPath& folder : filters.LeftOutFolders) {
    const RealPath absolute = AbsoluteFolder(folder);
    if (absolute.Utf8.empty() || !FolderExists(absolute))
      return Quoted(folder.Utf8) + ": нет такой папки (параметр «--exclude»)";
    folder = OnDiskSpelling(absolute);
  }
  return {};
}

}  // namespace

int RunScanner(const std::vector<std::string>& args, IConsole& console) {
  TScanOptions options;
  if (const std::string error = ParseScanOptions(args, options); !error.empty()) {
    Error(console, error);
    console.Err("По команде «sverkol-scan --help» можно получить дополнительную информацию.\n");
    return kExitUsage;
  }
  if (options.Help) {
    console.Out(kHelp);
    return kExitOk;
  }
  if (options.Version) {
    console.Out(kVersion);
    return kExitOk;
  }

  if (!options.Print.empty()) {
    const TResultFileStatus status = LoadResultFile(RealPath{options.Print});
    if (!status.Ok()) {
      Error(console, Quoted(options.Print) + ": " + ReadFailure(status));
      return kExitResultFile;
    }
    if (const std::string error = KeepFolderError(options); !error.empty()) {
      Error(console, error);
      return kExitUsage;
    }
    WriteResult(console, options);
    return kExitOk;
  }

  // The folders as the main window lists them: absolute, ending in the
  // separator, in the letter case of the disk (so one folder given in two
  // spellings is not scanned twice, each of its files paired with itself),
  // sorted byte by byte (so a folder comes before every folder inside it),
  // each once.
  struct TRoot {
    std::string Held;   // as the tables hold a root
    RealPath Own;       // its own path where Held can't be it, else ""
    bool operator<(const TRoot& other) const { return Held < other.Held; }
    bool operator==(const TRoot& other) const { return Held == other.Held; }
  };
  std::vector<TRoot> roots;
  bool missing = false;
  for (const std::string& given : options.Folders) {
    const RealPath folder = AbsoluteFolder(RealPath{given});
    if (folder.Utf8.empty() || !FolderExists(folder)) {
      Error(console, Quoted(given) + ": нет такой папки");
      missing = true;
      continue;
    }
    // A root is held as the tables hold names: a path held cut would name
    // another folder, so the short form is tried where the path itself
    // won't do, and a folder whose path can't be held whole is refused.
    const RealPath spelt = OnDiskSpelling(folder);
    TRoot root{StorableFolderPath(spelt), {}};
    if (root.Held.empty()) {
#ifdef _WIN32
      Error(console, Quoted(given) +
                         ": путь длиннее 128 знаков или с буквами не из кодовой страницы, и короткой формы "
                         "в 128 знаков из кодовой страницы у него нет: такую папку сканировать нельзя");
      missing = true;
      continue;
#else
      // Past what a root's Name holds: by its own path, beside the tables.
      root = {spelt.Utf8, spelt};
#endif
    }
    if (root.Held.back() != platform::kPathSeparator) root.Held += platform::kPathSeparator;
    if (!root.Own.Utf8.empty() && root.Own.Utf8.back() != platform::kPathSeparator)
      root.Own.Utf8 += platform::kPathSeparator;
    roots.push_back(std::move(root));
  }
  if (missing) return kExitUsage;
  std::sort(roots.begin(), roots.end());
  roots.erase(std::unique(roots.begin(), roots.end()), roots.end());
  std::vector<std::string> folders;
  std::vector<RealPath> ownPaths;
  for (const TRoot& root : roots) {
    folders.push_back(root.Held);
    ownPaths.push_back(root.Own);
  }
  if (const std::string error = AbsoluteLeftOutFolders(options.Filters); !error.empty()) {
    Error(console, error);
    return kExitUsage;
  }
  // A keep: folder that is not there can hold no file the scan finds: said
  // now, not after a long scan.
  if (!options.Select.empty() && options.Rule.KeepFolder &&
      !FolderExists(AbsoluteFolder(RealPath{options.Rule.Folder}))) {
    Error(console, "папки " + Quoted(options.Rule.Folder) + " правила «keep:» нет");
    return kExitUsage;
  }

  // A result file that can't be written fails now, not after a long scan.
  if (!options.Output.empty()) {
    if (const TResultFileStatus status = CheckResultFileWritable(RealPath{options.Output}); !status.Ok()) {
      Error(console, Quoted(options.Output) + ": " + WriteFailure(status, RealPath{options.Output}));
      return kExitResultFile;
    }
  }

  KeepEveryLeftOutPath(options.Verbose);
  StopRequested = false;
  // While the scan runs Ctrl+C stops it, as the Stop button does; before
  // and after, it ends the program at once (main installs the handler).
  SetStopAsks(true);
  UseContentCache(options.NoCache ? RealPath{} : DefaultContentCacheFile());
  BeginScan(folders, options.Criteria(), options.Subfolders, options.Filters, ownPaths);
  TConsoleReports reports(console, options.Quiet);
  bool stopped = false;
  {
    TProgressThread worker(reports);
    worker.Start();
    worker.WaitFor();
    stopped = worker.Stopped();
  }
  SetStopAsks(false);
  reports.Finish();
  if (!reports.Failure().empty()) {
    Error(console, reports.Failure());
    return kExitScanFailed;
  }
  // A stop asked for while the groups were sorted, which no stop
  // interrupts, ends the scanner all the same: nothing is written.
  if (stopped || StopRequested) return kExitStopped;
  WriteLeftOut(console, options.Verbose);
  WriteFiltered(console, options);
  if (const std::string error = KeepFolderError(options); !error.empty()) {
    Error(console, error);
    return kExitUsage;
  }

  // Saved before anything is printed, so that a reader of the output that
  // stops early can't lose the file.
  int exitCode = kExitOk;
  if (!options.Output.empty()) {
    if (FileTable.empty()) {
      Error(console, "дубликатов нет, файл " + Quoted(options.Output) + " не записан");
    } else if (const TResultFileStatus status = SaveResultFile(RealPath{options.Output}); !status.Ok()) {
      Error(console, Quoted(options.Output) + ": " + WriteFailure(status, RealPath{options.Output}));
      exitCode = kExitResultFile;
    }
  }
  WriteResult(console, options);
  return exitCode;
}
