/*
 * Routes each noted text through one process-wide atomic pointer to the open record, which open()
 * claims and the destructor releases; the record's mutex serialises note() and take().
 */
#include "uikit/laid_out_texts.h"

#include <atomic>
#include <memory>
#include <utility>

namespace qm::uikit {

namespace {

// The open record: process-wide because a witness reads what every window and popup thread of
// the process lays out.
std::atomic<LaidOutTexts*> g_open_record{nullptr};

}  // namespace

Expected<std::unique_ptr<LaidOutTexts>, std::string> LaidOutTexts::open() {
    std::unique_ptr<LaidOutTexts> record(new LaidOutTexts());
    LaidOutTexts* expected = nullptr;
    if (!g_open_record.compare_exchange_strong(expected, record.get()))
        return std::unexpected(std::string("A record of laid-out texts is already open."));
    return record;
}

LaidOutTexts::~LaidOutTexts() {
    LaidOutTexts* self = this;
    // Clears the slot only if it holds this record: when open() fails, the rejected record is
    // destroyed too and must leave the other one registered.
    g_open_record.compare_exchange_strong(self, nullptr);
}

std::vector<std::string> LaidOutTexts::take() {
    const std::lock_guard lock(mutex_);
    seen_.clear();
    return std::exchange(texts_, {});
}

void LaidOutTexts::note(std::string_view text) {
    if (text.empty())
        return;
    const std::lock_guard lock(mutex_);
    // The set rejects repeats while the vector keeps order: noting "a", "b", "a" leaves "a", "b".
    if (seen_.emplace(text).second)
        texts_.emplace_back(text);
}

void note_laid_out_text(std::string_view text) {
    if (LaidOutTexts* record = g_open_record.load(std::memory_order_acquire))
        record->note(text);
}

}  // namespace qm::uikit
