// The one message box of the program and of the libraries built from the same source: a
// modal dialog from "GeneralDialog.aui" (or "GeneralDialog2.aui") with a text, a title, the
// buttons and the icon that the style word asks for.
//
// Style: the low four bits choose the buttons (0 OK; 1 OK, Cancel; 3 Yes, No, Cancel; 4 Yes,
// No; 2 and 5 to 15 none), bits 0xF0 the icon (0x10 error, 0x20 question, 0x30 warning,
// 0x40 information, any other none); 0x100 makes No the button Return gives (for a question
// whose Yes throws work away). Results: 1 OK, 2 Cancel, 6 Yes, 7 No, -1 when Escape
// ended a box without Cancel or No, or when the layout is missing.
//
// Texts longer than the box holds (511 characters of message, 1023 of title) are cut, never
// inside a character.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "app/shell/framework/qim_dialog.h"
#include "qim/aui.h"
#include "qim/file_manager.h"

enum MessageBoxStyle : uint32_t {
  kMbOk = 0,
  kMbOkCancel = 1,
  kMbYesNoCancel = 3,
  kMbYesNo = 4,
  kMbIconError = 0x10,
  kMbIconQuestion = 0x20,
  kMbIconWarning = 0x30,
  kMbIconInformation = 0x40,
  kMbDefaultNo = 0x100,
};

enum MessageBoxResult : int32_t {
  kIdOk = 1,
  kIdCancel = 2,
  kIdYes = 6,
  kIdNo = 7,
};

// Where a deliverable's message boxes get their title and layouts. The defaults are the
// application's: string 1 of the string resources, layouts through the application's file
// manager, no help key.
struct MessageBoxSource {
  // The title text; empty: string `titleId` of the string resources.
  std::function<std::u16string()> title;
  int32_t titleId = 1;
  // Opens a layout by name; empty: the application's file manager.
  std::function<qim::Ref<qim::Panel>(const char* layout)> makeLayout;
  // Shift-"/" in a box: the help of the current step; empty: nothing.
  std::function<void()> help;
};
// Main thread. The title is loaded at the next box and kept.
void SetMessageBoxSource(MessageBoxSource source);

class CQimMessageBox : public CQUVQimDialog {
 public:
  CQimMessageBox() = default;

  static constexpr int32_t kTextChars = 512;    // with the terminator
  static constexpr int32_t kTitleChars = 1024;  // with the terminator

  // Creates the box from the layout over `parent`, centred on the screen, and runs it.
  virtual int32_t ShowMessageBox(const char* layout, const char16_t* text, qim::Window* parent, const char16_t* title,
                                 uint32_t style);
  virtual void InitUI();

  int32_t ProcessMessage(uint32_t message, uint32_t wparam, intptr_t lparam, int32_t& handled) override;
  void PreCreateWind(CREATESTRUCT& cs) override { cs.windowClass = qim::kWindowClassMovableModal; }
  void DidCreate() override;
  void WillClose() override {}
  void RegisterCallBacks() override;

  const std::u16string& GetText() const { return text_; }
  const std::u16string& GetTitle() const { return title_; }

 protected:
  qim::Ref<qim::Panel> MakeLayout(const char* name) override;

 private:
  // The answer buttons each end the box with their id.
  template <int32_t kId>
  int32_t ButnAnswerProc(qim::Element*, void*) {
    EndDialog(kId);
    return 0;
  }
  bool IsShown(const char* name) const;
  // The button Return gives: No where the style makes it the default, else Yes, else OK; null
  // when none of them is shown.
  const char* ReturnButton() const;
  void FitText();

  uint32_t style_ = 0;
  std::u16string text_;
  std::u16string title_;
};

// Over `parent`, titled with the deliverable's title. When the parent is not the main window,
// the main window is deactivated afterwards so that the parent stays in front.
int32_t QMessageBox(qim::Window* parent, const char16_t* text, uint32_t style, bool secondLayout);
// Over the main window; the element with the keyboard focus gets it back afterwards.
int32_t QMessageBox(const char16_t* text, uint32_t style, bool secondLayout = false);
// The text of string `id`.
int32_t QMessageBox(qim::Window* parent, int32_t id, uint32_t style);
int32_t QMessageBox(int32_t id, uint32_t style);
int32_t QimMessageBox(qim::Window* parent, const char16_t* text, const char16_t* title, uint32_t style,
                      bool secondLayout);
