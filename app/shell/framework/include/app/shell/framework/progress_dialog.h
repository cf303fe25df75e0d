// The one progress window of the program: a title, a line of text, a percentage, a bar and
// Cancel. It is not modal: the long operation keeps the main thread and calls SetProgress;
// each call that changes the percentage handles one pending event, which is how a click on
// Cancel is noticed, and redraws the percentage and bar, but at most once in
// kTicksBetweenRedraws (the first change at once): engines report far more often than anyone
// reads. A Cancel click is acted on at the next change of the percentage: that call closes
// the window and reports the cancel.
#pragma once

#include <cstdint>
#include <string>

#include "app/shell/framework/qim_window.h"

class CProgressDlg : public CQUVQimModalWnd {
 public:
  static constexpr size_t kTextChars = 1024;           // with the terminator
  static constexpr int64_t kTicksBetweenRedraws = 12;  // toolkit ticks (1/60 s): five a second

  virtual int32_t BtnCancelProc(qim::Element* element, int32_t code, void* data);
  virtual int32_t ScrollBarProc(qim::Element* element, int32_t code, void* data);
  virtual bool ShowDialog(const char* layout, const char16_t* title, const char16_t* text, qim::Window* parent,
                          int32_t allowCancel);
  virtual void CloseDialog();
  virtual void InitUI();
  virtual void UnInitUI() {}

  void RegisterCallBacks() override;
  void DidCreate() override;
  void WillClose() override;

  int32_t IsShow() const { return shown_; }
  // 1 once the user cancelled, else 0.
  int32_t SetProgress(const char16_t* text, int32_t percent);
  int32_t GetAllowCancel() const { return allowCancel_; }
  int32_t IsCancelled() const { return cancelled_; }

  static int32_t BtnCancelProc(qim::Element* element, int32_t code, void* data, void* user);
  static int32_t ScrollBarProc(qim::Element* element, int32_t code, void* data, void* user);

 private:
  void Draw(int32_t percent);

  int32_t shown_ = 0;
  int32_t cancelled_ = 0;
  std::u16string text_ = u" ";
  std::u16string title_ = u" ";
  qim::Element* viewText_ = nullptr;
  qim::Element* viewNotes_ = nullptr;
  qim::Element* viewPercent_ = nullptr;
  qim::Element* bar_ = nullptr;
  int32_t allowCancel_ = 1;
  int32_t percent_ = 0;  // the last one reported, drawn or not
  bool redrawn_ = false;
  int64_t lastRedraw_ = 0;  // toolkit ticks
};

// The main window goes into the pop-up state and the window opens with the application title
// (string 1).
void ShowProgress(const char16_t* text, qim::Window* parent, int32_t allowCancel);
// 1 when the user cancelled; 0 also when no progress window is shown.
int32_t SetProgress(const char16_t* text, int32_t percent);
// Closes the window when it is still shown and ends the pop-up state.
void HideProgress();
int32_t GetAllowCancel();
// The one instance, for the functions above (and tests).
CProgressDlg& ProgressDialog();
