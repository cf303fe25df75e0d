// The nine functions Quillora binds by name from libOrdrel.so, and OrderingProblem, which it
// takes when present; nothing else is exported.
// All run on Quillora's main thread except QueryProduct (first called on its order start-up
// thread). Calling order: InitOrderCenter, QueryProduct, InitOrderPanel; the Enter functions,
// OnlineProcessMessage and OnlineAskClose while the ordering step is current; UninitOrderPanel
// then UninitOrderCenter at exit.
#pragma once

#include <cstdint>

#include "ordrel/order_frame.h"

#define ORDREL_EXPORT extern "C" __attribute__((visibility("default")))

// 1 once an order center exists (also when Cartane cannot be bound); 0 only when it cannot
// be made.
ORDREL_EXPORT int32_t InitOrderCenter();
// 0 without an order center, else whether the print catalog was read (waits for Cartane).
ORDREL_EXPORT int32_t QueryProduct();
// Makes the one order frame on root with the host callback; a second call keeps the first.
ORDREL_EXPORT int32_t InitOrderPanel(qim::Panel* root, ordrel::OrderHostProc panelProc);
ORDREL_EXPORT int32_t EnterProductSetting(qim::Picture* picture, int32_t from);
ORDREL_EXPORT int32_t EnterShoppingCart(int32_t unused);
ORDREL_EXPORT int32_t OnlineProcessMessage(uint32_t message, intptr_t wparam, intptr_t lparam, int32_t& handled);
// 1 vetoes closing.
ORDREL_EXPORT int32_t OnlineAskClose();
ORDREL_EXPORT void UninitOrderPanel();
ORDREL_EXPORT void UninitOrderCenter();
// Why ordering cannot work, for the program's message: an order data folder that cannot be
// written, named ("the order data folder <path> is read-only"), cut to capacity units with the
// zero; its length, 0 with an empty text when the folder is fine. Any thread.
ORDREL_EXPORT int32_t OrderingProblem(char16_t* text, int32_t capacity);
