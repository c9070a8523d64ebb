#include "app/scan/Scanner.h"

#include <algorithm>
#include <string>

#include "app/scan/Options.h"
#include "app/scan/Output.h"
#include "app/scan/Reports.h"
#include "engine/ContentCache.h"
#include "engine/Scan.h"
#include "resultfile/ResultFile.h"

#include "Version.h"

namespace {

constexpr std::string_view kProgram = "sverkol-scan";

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
    "                         «xargs -0»)\n"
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
    "Ctrl+C прерывает сканирование (повторное нажатие завершает программу сразу).\n"
    "В конце (и с -q) в стандартный поток ошибок выводится строка с числом папок\n"
    "и файлов, которые не удалось прочитать, если такие были. Можно ли записать\n"
    "ФАЙЛ для -o, проверяется до начала сканирования.\n"
    "\n"
    "С --content то, что показало побайтное сравнение, сохраняется в кэше\n"
    "сравнений, " CACHE_PLACE ".\n"
    "Следующее сканирование не читает снова файлы, которые с тех пор не менялись\n"
    "(тот же файл, размер, время изменения и время смены атрибутов), а новые\n"
    "и изменённые сравнивает как обычно: результат тот же, что и без кэша.\n"
    "\n"
    "Код возврата: 0 — успешно (в том числе если дубликатов нет); 1 — файл\n"
    "результата не удалось записать или прочитать; 2 — ошибка в параметрах или\n"
    "папка не найдена (или её путь длиннее 128 знаков); 3 — не удалось записать\n"
    "вывод (и когда читающая вывод программа закрыла канал, не дочитав его:\n"
    "тогда без сообщения); 4 — сканирование не удалось из-за ошибки (какой —\n"
    "сказано в стандартном потоке ошибок); 130 — сканирование прервано.\n";

constexpr std::string_view kVersion = "sverkol-scan (Сверкол) " SVERKOL_VERSION_TEXT "\n";

std::string Quoted(const std::string& utf8) { return "«" + utf8 + "»"; }

void Error(IConsole& console, const std::string& text) {
  console.Err(std::string(kProgram) + ": " + text + "\n");
}

TRowSet SelectedRows(const TSelectRule& rule) {
  if (!rule.KeepFolder) return SelectAllButOne(rule.Keep);
  // "." and ".." resolved; any spelling of the folder (its short form, on
  // Windows another letter case) keeps the same rows.
  return SelectKeepFolder(AbsoluteFolder(RealPath{rule.Folder}));
}

void WriteResult(IConsole& console, const TScanOptions& options) {
  TRowSet selected;
  if (!options.Select.empty()) {
    selected = SelectedRows(options.Rule);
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
      Error(console, Quoted(options.Print) + ": " + status.Text());
      return kExitResultFile;
    }
    WriteResult(console, options);
    return kExitOk;
  }

  // The folders as the main window lists them: absolute, ending in the
  // separator, in the letter case of the disk (so one folder given in two
  // spellings is not scanned twice, each of its files paired with itself),
  // sorted byte by byte (so a folder comes before every folder inside it),
  // each once.
  std::vector<std::string> folders;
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
    std::string held = StorableFolderPath(OnDiskSpelling(folder));
    if (held.empty()) {
#ifdef _WIN32
      Error(console, Quoted(given) +
                         ": путь длиннее 128 знаков или с буквами не из кодовой страницы, и короткой формы "
                         "в 128 знаков из кодовой страницы у него нет: такую папку сканировать нельзя");
#else
      Error(console, Quoted(given) + ": путь длиннее 128 знаков, такую папку сканировать нельзя");
#endif
      missing = true;
      continue;
    }
    if (held.back() != platform::kPathSeparator) held += platform::kPathSeparator;
    folders.push_back(held);
  }
  if (missing) return kExitUsage;
  std::sort(folders.begin(), folders.end());
  folders.erase(std::unique(folders.begin(), folders.end()), folders.end());

  // A result file that can't be written fails now, not after a long scan.
  if (!options.Output.empty()) {
    if (const TResultFileStatus status = CheckResultFileWritable(RealPath{options.Output}); !status.Ok()) {
      Error(console, Quoted(options.Output) + ": " + status.Text());
      return kExitResultFile;
    }
  }

  StopRequested = false;
  InstallStopHandler();
  UseContentCache(options.NoCache ? RealPath{} : DefaultContentCacheFile());
  BeginScan(folders, options.Criteria(), options.Subfolders);
  TConsoleReports reports(console, options.Quiet);
  bool stopped = false;
  {
    TProgressThread worker(reports);
    worker.Start();
    worker.WaitFor();
    stopped = worker.Stopped();
  }
  // Once the scan is over, Ctrl+C ends a long output at once.
  RemoveStopHandler();
  reports.Finish();
  if (!reports.Failure().empty()) {
    Error(console, reports.Failure());
    return kExitScanFailed;
  }
  if (stopped) return kExitStopped;
  // What the scan left out, quiet or not: the groups don't show it.
  if (FoldersLeftOut > 0 || FilesLeftOut > 0) {
    Error(console, "не удалось прочитать папок: " + std::to_string(FoldersLeftOut.load()) +
                       ", файлов: " + std::to_string(FilesLeftOut.load()));
  }

  // Saved before anything is printed, so that a reader of the output that
  // stops early can't lose the file.
  int exitCode = kExitOk;
  if (!options.Output.empty()) {
    if (FileTable.empty()) {
      Error(console, "дубликатов нет, файл " + Quoted(options.Output) + " не записан");
    } else if (const TResultFileStatus status = SaveResultFile(RealPath{options.Output}); !status.Ok()) {
      Error(console, Quoted(options.Output) + ": " + status.Text());
      exitCode = kExitResultFile;
    }
  }
  WriteResult(console, options);
  return exitCode;
}
