// Orders a check-out left half-sent, as the order core settled them at its start: one message
// tells the person what became of each, once the start has finished, and only once.
#include <string>

#include "order_screens_fixture.h"
#include "ordrel/settled_orders_notice.h"
#include "qim/pc/event.h"

namespace {

using SettledOrdersNoticeTest = OrderScreensTest;

TEST_F(SettledOrdersNoticeTest, EverySentenceIsTakenWholeIntoOneText) {
  const std::u16string longer(3000, u'x');  // longer than the first buffer
  shop_->manager.history.settled = {u"Your order 5001 reached the order server.", longer};
  EXPECT_EQ(ordrel::TakeSettledOrdersText(shop_->manager.history),
            u"Your order 5001 reached the order server.\n\n" + longer);
  EXPECT_TRUE(shop_->manager.history.settled.empty());
  EXPECT_EQ(ordrel::TakeSettledOrdersText(shop_->manager.history), u"");
}

TEST_F(SettledOrdersNoticeTest, TheMessageWaitsForTheStartAndComesOnce) {
  shop_->manager.history.settled = {u"Your order 5001 reached the order server.",
                                    u"The order you submitted on 2026-12-17 11:30:00 (session 5002) may have been "
                                    u"placed."};
  std::u16string shown;
  AnswerBox("butn_ok", &shown);
  ordrel::ScheduleSettledOrdersNotice();
  ordrel::ScheduleSettledOrdersNotice();  // a second start of the order center in the same run
  app_.Driver().Pump();
  EXPECT_EQ(shown, u"") << "not before the order core's start has settled them";
  qim::pc::QimSetEvent(shop_->center->m_startEvent);
  app_.Driver().Pump();
  EXPECT_EQ(shown,
            u"Your order 5001 reached the order server.\n\nThe order you submitted on 2026-12-17 11:30:00 "
            u"(session 5002) may have been placed.");
  EXPECT_EQ(app_.Driver().PendingAnswers(), 0u);
  ordrel::ScheduleSettledOrdersNotice();
  AnswerBox("butn_ok");
  app_.Driver().Pump();
  EXPECT_EQ(app_.Driver().PendingAnswers(), 1u);  // nothing left to tell: no second box
  ordrel::QMessageBox(nullptr, u"the answer left over", 0, 0);
  EXPECT_EQ(app_.Driver().PendingAnswers(), 0u);
}

}  // namespace
