#include "core/history/sequential_paste/sequential_paste_context.h"

#include <utility>

#include "core/history/sequential_paste/sequential_paste_session.h"

namespace qm {

bool sequential_paste_items_left(const SequentialPasteSession& session) {
    return session.queue && !session.queue->empty();
}

SequentialPasteCell::SequentialPasteCell(std::shared_ptr<SequentialPasteShown> shown)
    : shown_(std::move(shown)) {}

SequentialPasteCell::Access::~Access() {
    cell_->shown_->items_left.store(sequential_paste_items_left(cell_->value_), std::memory_order_release);
    cell_->shown_->generation.store(cell_->value_.generation, std::memory_order_release);
}

SequentialPasteContext::SequentialPasteContext() {
    auto published = std::make_shared<SequentialPasteShown>();
    session = std::make_shared<SequentialPasteCell>(published);
    shown = std::move(published);
}

bool sequential_paste_items_left(const SequentialPasteContext& paste) {
    return paste.shown->items_left.load(std::memory_order_acquire);
}

std::uint64_t sequential_paste_generation(const SequentialPasteContext& paste) {
    return paste.shown->generation.load(std::memory_order_acquire);
}

SequentialPasteSession read_sequential_paste_session(const SequentialPasteContext& paste) {
    return *paste.session->lock();
}

std::uint64_t read_sequential_paste_generation(const SequentialPasteContext& paste) {
    return paste.session->lock()->generation;
}

}  // namespace qm
