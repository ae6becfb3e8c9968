#include "ui/history/history_window_pages.h"

namespace qm {
namespace {
class UnavailablePages final : public HistoryWindowPages {};
}  // namespace
std::shared_ptr<HistoryWindowPages> unavailable_history_window_pages() {
    return std::make_shared<UnavailablePages>();
}
}  // namespace qm
