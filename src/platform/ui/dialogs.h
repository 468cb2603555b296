// Message boxes: confirmation, warning, information and error boxes that return the
// platform's answer codes.
//
// A message box is shown by the user interface attached to the application (the Qt
// renderer, or a scripted user in tests) and blocks until answered. Without an attached
// user interface showing one raises sys::Exception: nobody could answer it.
#pragma once

#include <string>

namespace ui {

// Modal results and answers.
constexpr int mrNone = 0, mrOk = 1, mrCancel = 2, mrAbort = 3, mrRetry = 4, mrIgnore = 5, mrYes = 6,
              mrNo = 7;

enum class TMsgDlgType { mtWarning, mtError, mtInformation, mtConfirmation, mtCustom };
enum TMsgDlgBtn : unsigned { mbYes = 1, mbNo = 2, mbOK = 4, mbCancel = 8 };
using TMsgDlgButtons = unsigned;
constexpr TMsgDlgButtons mbYesNo = mbYes | mbNo;
constexpr TMsgDlgButtons mbYesNoCancel = mbYes | mbNo | mbCancel;
constexpr TMsgDlgButtons mbOKCancel = mbOK | mbCancel;

// A message box as the user interface receives it.
struct TMessageBoxRequest {
    TMsgDlgType Type = TMsgDlgType::mtInformation;
    std::string Caption;  // window title ("Aviso", "Erro", "Informação", "Confirmação")
    std::string Text;
    TMsgDlgButtons Buttons = mbOK;
    int DefaultAnswer = mrOk;  // the button that Enter presses
};

// A save-file dialog as the user interface receives it.
struct TSaveDialogRequest {
    std::string Title;
    std::string Filter;      // "Arquivos CSV (*.csv)"
    std::string DefaultExt;  // "csv": added to a chosen name without extension
    std::string FileName;    // suggested name
};

// The platform's save-file dialog: `Execute` asks the user interface for a file name and
// returns true with `FileName` set to the chosen path, false when the user cancelled.
class TSaveDialog {
  public:
    std::string Title;
    std::string Filter;
    std::string DefaultExt;
    std::string FileName;
    bool Execute();
};

// The answer code of a button (mbYes -> mrYes ...).
int ButtonResult(TMsgDlgBtn b);
// Title used for a message box of that type.
std::string MessageBoxTitle(TMsgDlgType type);

// Shows a message box and returns the answer (mrYes, mrNo, mrOk, mrCancel). Closing the box
// without a button answers Cancel when offered, else No, else OK.
int MessageDlg(const std::string& msg, TMsgDlgType type, TMsgDlgButtons buttons,
               int helpContext = 0);
// An information box with OK.
void ShowMessage(const std::string& msg);

// Flags of the desktop's message box call (Application->MessageBox).
enum : unsigned {
    MB_OK = 0x0,
    MB_OKCANCEL = 0x1,
    MB_YESNOCANCEL = 0x3,
    MB_YESNO = 0x4,
    MB_ICONERROR = 0x10,
    MB_ICONQUESTION = 0x20,
    MB_ICONWARNING = 0x30,
    MB_ICONINFORMATION = 0x40,
    MB_DEFBUTTON2 = 0x100
};
constexpr int IDOK = 1, IDCANCEL = 2, IDYES = 6, IDNO = 7;

}  // namespace ui
