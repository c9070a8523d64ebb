// Placeholder until the result window lands.
#include "ui/Result.h"

void CreateResultForm(HINSTANCE) {}
void ShowResultFormModal(HWND) {}
HWND ResultFormHandle() { return nullptr; }
