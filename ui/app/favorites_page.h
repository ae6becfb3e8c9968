#pragma once
// The live history window's favorites page: the window's pages with the favorites view in
// place of the "not available" answer. The view is made on the first favorites route (once the
// window has handed over its host), kept for the window's life and handed every favorites route
// and tick; the other pages are those of `inner`.

#include <memory>

#include "ui/history/history_window_pages.h"

namespace qm {

std::shared_ptr<HistoryWindowPages> favorites_history_pages(
    std::shared_ptr<HistoryWindowPages> inner);

}  // namespace qm
