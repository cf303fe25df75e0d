// The print-ordering library's nine functions in one table, with the optional one that tells
// why ordering cannot work. The table starts out answering "not available" (no order center,
// no products, nothing to show, closing allowed, no cause known) and is filled from the library
// when it exists and exports all nine.
#pragma once

#include <string>

#include "app/shell/workflow/plugin_contracts.h"

// The table that answers "not available".
OrderFunctions UnavailableOrderFunctions();

// Fills `table` from the shared library at `path` when it loads and exports all nine names
// (and OrderingProblem when it exports that too); otherwise leaves it alone and returns false.
// A library once bound stays loaded for the life of the process: its start-up thread may still
// be inside it when the program closes.
bool BindOrderFunctions(const std::string& path, OrderFunctions& table);

// <main bundle>/Contents/Frameworks/libOrdrel.so; empty without a main bundle.
std::string OrderLibraryPath();
