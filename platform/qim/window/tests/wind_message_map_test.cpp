/*
 * Checks a message map attached to a window. A message sent through the map goes to the handler
 * the window already had, and only what that leaves goes on to the map's own ProcessMessage. A
 * text travels as a pointer in the word: on the UI thread it is sent at once, while from a worker
 * it is copied and posted, to arrive when the UI thread processes its events. The map has to be
 * attached with InitQimWindMessage first, and its end restores the old handler.
 */
#include "qim/window/wind_message_map.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "qim/window/application.h"

namespace qim {
namespace {

struct Seen {
  uint32_t message;
  std::u16string text;  // the word read as a text, for the text messages
  intptr_t lparam;
  std::thread::id thread;
};

constexpr uint32_t kTextMessage = 9317;

// The host window's own handler: consumes what it is told to.
struct HostHandler {
  std::vector<Seen> seen;
  uint32_t consume = 0;
  static int32_t Handle(Window&, uint32_t message, intptr_t word, intptr_t lparam, int32_t& handled, void* user) {
    auto& self = *static_cast<HostHandler*>(user);
    std::u16string text;
    // Only the text message carries a pointer in its word, so any other word is left unread. The
    // text is copied, because the pointer is good only during the call.
    if (message == kTextMessage && word) text = reinterpret_cast<const char16_t*>(word);
    self.seen.push_back({message, text, lparam, std::this_thread::get_id()});
    if (message == self.consume) handled = 1;
    return 0;
  }
};

class RecordingMap : public CQimWindMessageMap {
 public:
  std::vector<uint32_t> offered;
  int32_t ProcessMessage(uint32_t message, intptr_t, intptr_t, int32_t& handled) override {
    offered.push_back(message);
    // Takes whatever it is offered, so the list shows exactly what the host let through.
    handled = 1;
    return 0;
  }
};

class WindMessageMap : public ::testing::Test {
 protected:
  void SetUp() override {
    root = MakeRef<Panel>();
    ASSERT_TRUE(window.Create(root.get(), {0, 0, 200, 100}));
    window.SetMessageHandler(&HostHandler::Handle, &host);
    host.consume = 700;
  }
  void TearDown() override {
    // Empties the queue while the window and host still exist, so nothing posted here is left for
    // the next test.
    Application::Get().ProcessPendingEvents();
    window.Close();
  }
  Ref<Panel> root;
  Window window;
  HostHandler host;
};

TEST_F(WindMessageMap, WindowHandlerFirstThenTheMap) {
  RecordingMap map;
  ASSERT_TRUE(map.InitQimWindMessage(&window));
  // The result is 1 for a message that was taken, although both handlers return 0: it comes from
  // the handled flag.
  EXPECT_EQ(1, map.SendMessage(700, 1, 2)) << "the host consumed it";
  EXPECT_EQ(1, map.SendMessage(701, 1, 2)) << "the map took what the host left";
  EXPECT_EQ(std::vector<uint32_t>{701}, map.offered);
  ASSERT_EQ(2u, host.seen.size());
  EXPECT_EQ(701u, host.seen[1].message);
}

TEST_F(WindMessageMap, DetachingPutsTheHostHandlerBack) {
  {
    RecordingMap map;
    ASSERT_TRUE(map.InitQimWindMessage(&window));
  }
  void* user = nullptr;
  // Both the function and its user pointer have to come back, since Handle casts that pointer to a
  // HostHandler.
  EXPECT_EQ(&HostHandler::Handle, window.GetMessageHandler(&user));
  EXPECT_EQ(&host, user);
  CQimWindMessageMap unattached;
  EXPECT_FALSE(unattached.InitQimWindMessage(nullptr));
  EXPECT_EQ(0, unattached.SendMessage(700, 0, 0));
  EXPECT_FALSE(unattached.PostMessage(700, 0, 0));
  EXPECT_FALSE(unattached.SendOrPostText(kTextMessage, u"x", 0));
}

TEST_F(WindMessageMap, TextFromAnotherThreadArrivesOnceOnTheUiThreadAsACopy) {
  CQimWindMessageMap map;
  ASSERT_TRUE(map.InitQimWindMessage(&window));
  std::thread worker([&map] {
    std::u16string shortLived = u"/photos/été.jpg";
    EXPECT_TRUE(map.SendOrPostText(kTextMessage, shortLived.c_str(), 5));
    shortLived.assign(shortLived.size(), u'X');  // the caller's text is gone after the call
  });
  worker.join();
  EXPECT_TRUE(host.seen.empty()) << "nothing is sent from the worker";
  Application::Get().ProcessPendingEvents();
  ASSERT_EQ(1u, host.seen.size());
  EXPECT_EQ(kTextMessage, host.seen[0].message);
  EXPECT_EQ(u"/photos/été.jpg", host.seen[0].text);
  EXPECT_EQ(5, host.seen[0].lparam);
  EXPECT_EQ(std::this_thread::get_id(), host.seen[0].thread);

  EXPECT_TRUE(map.SendOrPostText(kTextMessage, u"/now.jpg", 6));
  ASSERT_EQ(2u, host.seen.size()) << "on the UI thread it is sent at once";
  EXPECT_EQ(u"/now.jpg", host.seen[1].text);
}

TEST_F(WindMessageMap, CopiesStillInFlightGoWithTheMap) {
  {
    CQimWindMessageMap map;
    ASSERT_TRUE(map.InitQimWindMessage(&window));
    // Joined before the scope closes, so the text is surely posted by the time the map is
    // destroyed, yet not delivered.
    std::thread([&map] { map.SendOrPostText(kTextMessage, u"/late.jpg", 0); }).join();
  }
  Application::Get().ProcessPendingEvents();
  for (const Seen& s : host.seen) EXPECT_NE(kTextMessage, s.message) << "a stale copy is never read";
}

TEST_F(WindMessageMap, EventTypesAndMessagesTranslateBothWays) {
  CQimWindMessageMap map;
  struct Case {
    uint32_t message;
    EventTypeSpec type;
  };
  const Case cases[] = {
      {kMsgKeyDown, {kEventClassKeyboard, 1}}, {kMsgKeyRepeat, {kEventClassKeyboard, 2}},
      {kMsgMouseDown, {kEventClassMouse, 1}},  {kMsgMouseDragged, {kEventClassMouse, 6}},
      {kMsgWheel, {kEventClassMouse, 10}},     {kMsgBoundsChanged, {kEventClassWindow, 0x1B}},
      {9317, {kEventClassApplication, 9317}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    const auto types = map.TranslateMessageToMacEventType(c.message);
    ASSERT_EQ(1u, types.size());
    EXPECT_EQ(c.type, types[0]);
    // The way back needs the class as well as the kind: kind 1 is a key press in the keyboard
    // class and a mouse press in the mouse class.
    EXPECT_EQ(c.message, map.UnionMessageValue(c.type));
  }
}

}  // namespace
}  // namespace qim
