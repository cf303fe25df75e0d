// The element base: name, place in the tree, geometry, visibility, text, tool tip, callback,
// hook, timer and input. Every control and panel derives from it.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "qim/events.h"
#include "qim/geometry.h"
#include "qim/object.h"

namespace qim {

class Element;
class Panel;

// One callback per element: (element, event code, event data, user data). Return values are
// the handler's own; the toolkit ignores them.
using ElementCallback = int32_t (*)(Element* element, int32_t code, void* data, void* user);

// Calls a hook sees before the element does.
enum class ElementCallId : int32_t {
  kSetHook,          // the hook sees its own installation
  kInput,            // inputKind, point (element-relative)
  kGeometryChanged,  // the new geometry is in GetNewPos()/GetNewSize()
  kSetNewPos,        // point
  kSetNewSize,       // size
  kSetOrigin,        // point
  kSetLocalPos,      // point
  kSetLocalSize,     // size
};

struct ElementCall {
  ElementCallId id;
  int32_t inputKind = 0;
  Point point{};
  Size size{};
};

// The element's own handling of a call; a hook forwards to it (or not) and returns its answer.
using ElementBaseCall = int32_t (*)(Element& element, const ElementCall& call);
// A hook returns non-zero for input it consumed.
using ElementHook = int32_t (*)(Element& element, const ElementCall& call, void* hookUser, ElementBaseCall base);

// Horizontal (SetAnchor) and vertical (SetAnchor2) layout modes, applied when the parent's
// size changes and when the element is anchored or inserted.
enum AnchorMode : int32_t {
  kAnchorNone = 0,     // keeps its place
  kAnchorFar = 1,      // keeps its distance to the parent's right (bottom) edge
  kAnchorCentre = 2,   // centred in the parent's client area
  kAnchorStretch = 3,  // fills the parent's client area
  kAnchorGrow = 4,     // keeps its distances to both edges, so it grows with the parent
};

class Element : public Object {
 public:
  // Every element kind copies as itself: layouts and album cells are made by copying.
  Element* Copy() const override = 0;

  // --- name and tree ---
  const std::string& GetName() const { return name_; }  // QIM_ELEM_GET_NAME
  void SetName(std::string name) { name_ = std::move(name); }
  Panel* GetParent() const { return parent_; }
  Element* GetRoot();
  // QIM_ELEM_INSERT_INTO: moves the element into `parent` at `position` (-1 or past the end
  // appends). The parent takes its own reference. False for a null parent or when the parent
  // is this element or one of its descendants.
  bool InsertInto(Panel* parent, int32_t position = -1);
  // Inserts right after `sibling`, which must be a child of `parent`.
  bool InsertAfter(Panel* parent, Element* sibling);
  // QIM_GROUP_SET(0): leaves the parent, which drops its reference.
  void Detach();

  // --- visibility and state ---
  void Show(bool show);                        // QIM_ELEM_SHOW
  bool IsVisible() const { return visible_; }  // QIM_ELEM_IS_VISIBLE
  bool IsShownInTree() const;                  // visible with every ancestor
  void Enable(bool enable);                    // QIM_ELEM_ENABLE
  bool IsEnabled() const { return enabled_; }  // QIM_ELEM_IS_ENABLED
  bool IsEnabledInTree() const;

  // --- geometry ---
  // QIM_ELEM_GET_POS: top-left in window-surface coordinates.
  Point GetPos() const;
  // QIM_ELEM_GET_SIZE.
  Size GetSize() const { return size_; }
  Rect GetWindowRect() const { return Rect::FromPosSize(GetPos(), size_); }
  // QIM_ELEM_GET_ORIGIN / QIM_ELEM_SET_ORIGIN: top-left in the parent; setting it stages a
  // change that GeometryChanged() announces.
  Point GetOrigin() const { return pos_; }
  void SetOrigin(Point origin);
  // QIM_ELEM_SET_NEW_POS / QIM_ELEM_SET_NEW_SIZE: staged like the origin; they take effect at
  // once, GeometryChanged() tells the element (and its hook) and lays out its children.
  void SetNewPos(Point pos);
  void SetNewSize(Size size);
  Point GetNewPos() const { return pos_; }   // QIM_ELEM_GET_NEW_POS
  Size GetNewSize() const { return size_; }  // QIM_ELEM_GET_NEW_SIZE
  // QIM_ELEM_GEOMETRY_CHANGED.
  void GeometryChanged();
  // QIM_ELEM_GET_LOCAL_POS / QIM_ELEM_SET_LOCAL_POS in their "position in the parent" sense;
  // setting announces the change.
  Point GetLocalPos() const { return pos_; }
  void SetLocalPos(Point pos);
  // Width and height ((3,33)/(3,34), QIM_ELEM_GET_LOCAL_POS in its "size" sense); setting
  // announces the change.
  Size GetLocalSize() const { return size_; }
  void SetLocalSize(Size size);
  // QIM_ELEM_GET_SPLIT_SIZE / size-limit setter.
  const SizeLimits& GetSizeLimits() const { return limits_; }
  void SetSizeLimits(const SizeLimits& limits) { limits_ = limits; }
  // QIM_ELEM_SET_ANCHOR (horizontal) and QIM_ELEM_SET_ANCHOR2 (vertical).
  void SetAnchor(int32_t mode);
  void SetAnchor2(int32_t mode);
  int32_t GetAnchor() const { return anchorH_; }
  int32_t GetAnchor2() const { return anchorV_; }

  // --- drawing requests (a surface collects them from the root) ---
  void Redraw();  // QIM_ELEM_REDRAW
  void Update();  // QIM_ELEM_UPDATE: refresh contents, then redraw
  // QIM_ELEM_INVALIDATE: `local` in element coordinates, clipped to the element; null = all.
  void Invalidate(const Rect* local = nullptr);
  int32_t RedrawRequests() const { return redrawRequests_; }
  // The union of invalidated areas (window coordinates) collected at this root, then cleared.
  Rect TakeInvalidRect();

  // --- text ---
  void SetText(std::u16string_view text);                             // QIM_TEXT_SET
  void SetTextA(std::string_view utf8);                               // QIM_TEXT_SET_A (malformed bytes become U+FFFD)
  void SetTextFrom(const Element& source) { SetText(source.text_); }  // QIM_TEXT_SET_FROM
  const std::u16string& GetText() const { return text_; }
  // QIM_TEXT_GET: with a buffer and maxChars > 0 copies at most maxChars - 1 characters and a
  // terminating 0, returning the count copied; with no buffer or maxChars <= 0 returns the length.
  int32_t GetText(char16_t* buffer, int32_t maxChars) const;
  void SetEllipsis(bool on) { ellipsis_ = on; }  // QIM_TEXT_SET_ELLIPSIS
  bool HasEllipsis() const { return ellipsis_; }

  // --- tool tip ---
  void SetTip(std::u16string_view tip) { tip_ = tip; }  // QIM_ELEM_SET_TIP
  const std::u16string& GetTip() const { return tip_; }
  // Shows the tip when it has text and tips are enabled; false otherwise.
  bool ShowTip();
  void HideTip() { tipShown_ = false; }  // QIM_ELEM_HIDE_TIP
  bool IsTipShown() const { return tipShown_; }
  // QIM_PANEL_ENABLE_TIPS on a panel reaches every descendant.
  virtual void EnableTips(bool on);
  bool AreTipsEnabled() const { return tipsEnabled_; }

  // --- callback ---
  // QIM_ELEM_SET_CALLBACK: a null function clears it.
  void SetCallback(ElementCallback callback, void* user);
  ElementCallback GetCallback() const { return callback_; }
  void* GetCallbackUser() const { return callbackUser_; }
  // Sends an event to the callback, then to the handlers bound to its code. The answer is the
  // callback's, or when that is 0 the first non-zero answer of a handler; 0 when nobody
  // listens. The element stays alive meanwhile.
  int32_t Notify(int32_t code, void* data);

  // --- typed handlers ---
  // Any number of C++ handlers beside the callback, each bound to one event code and run on
  // the UI thread after the callback, in the order bound (one bound while its event is being
  // sent first runs for the next one). A handler gets the event data and may answer (a handler
  // returning nothing answers 0). Handlers belong to the element: they are released with it,
  // so a released element's handlers are never called, and copies of the element carry none.
  // A handler must not hold a Ref to its own element, which would then never be released.
  template <class Handler>
  void On(int32_t code, Handler handler) {
    if constexpr (std::is_void_v<std::invoke_result_t<Handler&, void*>>) {
      Bind(code, [run = std::move(handler)](void* data) mutable {
        run(data);
        return int32_t(0);
      });
    } else {
      Bind(code, [run = std::move(handler)](void* data) mutable { return int32_t(run(data)); });
    }
  }

  // --- hook ---
  // QIM_ELEM_SET_HOOK: installs (or with null removes) the hook, which then sees its own
  // installation call.
  void SetHook(ElementHook hook, void* user);
  // Reads the hook back ((500,1)).
  void GetHook(ElementHook* hook, void** user) const;

  // --- input ---
  // QIM_ELEM_INPUT: input at an element-relative point; non-zero when it was consumed.
  int32_t Input(int32_t kind, Point local);
  // The deepest shown and enabled element under a window point, or null.
  virtual Element* HitTest(Point windowPoint);

  // --- timer ---
  // QIM_ELEM_SET_TIMER: starts or restarts ticks (event 16) every `interval` toolkit units.
  void SetTimer(int32_t interval);
  void KillTimer();  // QIM_ELEM_KILL_TIMER
  bool HasTimer() const;

 protected:
  explicit Element(Kind kind);
  // Copies the element's state; not its parent, callback, hook or timer.
  Element(const Element& other);
  ~Element() override;

  // The element's own answers to the hookable calls.
  virtual int32_t OnInput(int32_t kind, Point local);
  virtual void OnGeometryChanged() {}
  virtual void OnUpdate() {}
  // The text changed (set by code or typed).
  virtual void TextChanged() {}

  // Sends the mouse event matching an input kind; 0 for kinds without one.
  int32_t NotifyMouse(int32_t kind, Point local);
  bool CanTakeInput() const { return visible_ && enabled_; }

 private:
  friend class Panel;
  static int32_t BaseCall(Element& element, const ElementCall& call);
  int32_t Dispatch(const ElementCall& call);
  void ApplyAnchors();
  void Bind(int32_t code, std::function<int32_t(void*)> handler);

  std::string name_;
  Panel* parent_ = nullptr;
  bool visible_ = true;
  bool enabled_ = true;
  Point pos_{};
  Size size_{};
  SizeLimits limits_{};
  int32_t anchorH_ = kAnchorNone;
  int32_t anchorV_ = kAnchorNone;
  std::u16string text_;
  bool ellipsis_ = false;
  std::u16string tip_;
  bool tipsEnabled_ = true;
  bool tipShown_ = false;
  ElementCallback callback_ = nullptr;
  void* callbackUser_ = nullptr;
  // Shared so that a handler being run outlives the list growing under it.
  std::vector<std::pair<int32_t, std::shared_ptr<std::function<int32_t(void*)>>>> handlers_;
  ElementHook hook_ = nullptr;
  void* hookUser_ = nullptr;
  bool hasTimer_ = false;
  int32_t redrawRequests_ = 0;
  Rect invalid_{};
};

}  // namespace qim
