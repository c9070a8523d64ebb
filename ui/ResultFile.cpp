#include "ui/ResultFile.h"

// Until the result file's reader and writer are in: every command fails.
TResultFileOutcome SaveResultFile(const std::string&) { return {false, false, "I/O error 1"}; }
TResultFileOutcome LoadResultFile(const std::string&) { return {false, false, "I/O error 1"}; }
