/*
 * Makes the help window and fills its text box. Create joins the items of Lines into one string
 * and binds the handlers last, which is why it calls FormResize itself to give the box its first
 * size. Closing hides the window, so ShowHelp can bring the same one back without building the
 * text again.
 */
#include "ui/Help.h"

#include "ui/Maker.h"

namespace ui {

THelpForm* HelpForm = nullptr;

std::vector<std::string> THelpForm::Lines() {
  return {
      "  Данная программа предназначена для поиска дублирующихся файлов и обработки ",
      "результатов поиска.",
      "",
      "  Перед началом поиска необходимо сформировать список папок для сканирования, а ",
      "так же указать, необходимо ли сканировать подпапки выбранных папок и указать ",
      "признаки, по которым файлы будут распознаваться как дубли.",
      "",
      "  Признаки дублирования применяются программой с условием ‘И’.  Например, ",
      "указаны следующие признаки дублирования: ‘Одинаковое имя’, ‘Одинаковый размер’. ",
      " В этом случае одинаковыми будут считаться  те файлы, у которых одновременно ",
      "совпадают имя и размер. ",
      "",
      "  Просмотреть результат после завершения сканирования можно нажав кнопку ",
      "‘Смотреть результат’. После нажатия кнопки откроется новое окно, в котором можно ",
      "производить просмотр и обработку результата сканирования. Если вы хотите ",
      "продолжить работу со списком дублирующихся файлов позже вы можете сохранить ",
      "результат в файл и открыть его позже.",
      "",
      std::string(kMakerCredit),
      "",
      std::string(kMakerMail),
      "",
      std::string(kMakerWeb),
      std::string(kMakerSecondWeb),
  };
}

// The window goes here, while the HelpText member still exists; members are destroyed after this
// body. The global is cleared only when it points to this form, so a pointer to another one
// survives.
THelpForm::~THelpForm() {
  Destroy();
  if (HelpForm == this) HelpForm = nullptr;
}

bool THelpForm::Create(HINSTANCE instance) {
  TFormParams p;
  p.ClassName = "THelpForm";
  p.Caption = "Справка";
  p.Style = WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN;
  p.Width = 631;
  p.Height = 466;
  p.Centered = true;
  p.EscapeCloses = true;  // as the about box closes with Esc
  if (!CreateForm(instance, p)) return false;

  HelpText.Create(*this, 0, 0, 0, 0);  // fills the client area (FormResize)
  FormResize();
  HelpText.SetFont(TFontSpec{L"Arial", 15, false, RUSSIAN_CHARSET});
  std::string text;
  std::vector<std::string> lines = Lines();
  for (std::size_t i = 0; i < lines.size(); ++i) {
    // The break goes between items, so the text does not end in an empty line.
    if (i > 0) text += "\r\n";
    text += lines[i];
  }
  HelpText.SetText(text);

  Bind(OnResize, &THelpForm::FormResize);
  Bind(OnClose, &THelpForm::Hide);  // the close box only hides the window
  return true;
}

// A client rectangle starts at 0, 0, so right and bottom are the width and height.
void THelpForm::FormResize() {
  RECT client;
  GetClientRect(Handle(), &client);
  HelpText.SetBounds(0, 0, client.right, client.bottom);
}

void THelpForm::ShowHelp() {
  // Restored first, so a minimized window comes back at its former size.
  if (IsIconic(Handle())) ShowWindow(Handle(), SW_RESTORE);
  Show();
}

}  // namespace ui
