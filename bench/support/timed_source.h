#pragma once
// What the history UI benchmarks share: a list source that records the start and end of every
// page load (loads run on the background executor), and the embedded design tokens.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "bench/support/design_tokens.h"
#include "ui/lists/history_query.h"

namespace qm::bench {

class TimedSource final : public HistoryListSource {
public:
    using Clock = std::chrono::steady_clock;

    explicit TimedSource(std::shared_ptr<HistoryListSource> inner) : inner_(std::move(inner)) {}

    struct Span {
        Clock::time_point start;
        Clock::time_point end;
        std::size_t rows = 0;
    };

    bool is_live() const override { return inner_->is_live(); }
    Expected<HistoryPage, std::string> load_page(const HistoryQuery& query,
                                                 std::string_view search_text, std::uint64_t skip,
                                                 std::uint64_t take) override {
        const Clock::time_point start = Clock::now();
        auto page = inner_->load_page(query, search_text, skip, take);
        const Clock::time_point end = Clock::now();
        std::lock_guard lock(mutex_);
        spans_.push_back({start, end, page ? page->rows.size() : 0});
        ++loads_;
        return page;
    }
    Expected<void, std::string> update_clip_config(const Json& fields) override {
        return inner_->update_clip_config(fields);
    }

    // The loads recorded since the last call.
    std::vector<Span> take_spans() {
        std::lock_guard lock(mutex_);
        return std::exchange(spans_, {});
    }
    std::size_t loads() const {
        std::lock_guard lock(mutex_);
        return loads_;
    }

private:
    std::shared_ptr<HistoryListSource> inner_;
    mutable std::mutex mutex_;
    std::vector<Span> spans_;
    std::size_t loads_ = 0;
};

}  // namespace qm::bench
