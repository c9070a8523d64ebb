// The result window's side of result files: the outcome of a save or a
// load, as the window reports it.
#pragma once

#include <string>

struct TResultFileOutcome {
  bool Done = false;       // saved or loaded
  bool WrongType = false;  // a load found another kind of file; nothing changed
  std::string ErrorText;   // the input/output error's text when neither
};

// Writes the tables to path, creating or overwriting the file.
TResultFileOutcome SaveResultFile(const std::string& path);
// Replaces the tables and the criteria by path's content.
TResultFileOutcome LoadResultFile(const std::string& path);
