/*
 * Computes the limits of a run and words the errors for exceeding them. The deadline is fixed when
 * a budget is constructed, so time spent between construction and the work counts against the run.
 * The output cap follows from the input's size alone.
 */
#include "core/text_actions/text_action_budget.h"

#include <algorithm>
#include <limits>

#include "core/config/ui_language/process_ui_language.h"

namespace qm {

std::size_t text_action_output_cap(std::size_t input_bytes) {
    // Limiting the input before the multiplication keeps the product within size_t. A 1 MiB input
    // gives 16 MiB, so the 64 MiB floor wins; a 10 MiB input gives 160 MiB.
    const std::size_t most = std::numeric_limits<std::size_t>::max() / kTextActionOutputFactor;
    return std::max(kTextActionOutputFloor, std::min(input_bytes, most) * kTextActionOutputFactor);
}

TextActionBudget TextActionBudget::for_input(std::size_t input_bytes) {
    return TextActionBudget(kTextActionTimeLimit, text_action_output_cap(input_bytes));
}

TextActionBudget::TextActionBudget(Clock::duration time, std::size_t output_cap)
    : deadline_(Clock::now() + time), output_cap_(output_cap) {}

std::string TextActionBudget::time_limit_text() {
    const std::string seconds = std::to_string(kTextActionTimeLimit.count());
    return process_ui_is_chinese() ? "文本操作运行超过 " + seconds + " 秒，已停止，文本未改变。"
                                   : "The text action ran for more than " + seconds +
                                         " seconds and was stopped; the text is unchanged.";
}

// A cap of one and a half MiB reads as 2, and exactly 64 MiB stays 64.
std::string TextActionBudget::output_limit_text() const {
    // In whole MiB, rounded up, so a cap below 1 MiB does not read as zero.
    const std::string mebibytes = std::to_string((output_cap_ + (std::size_t{1} << 20) - 1) >> 20);
    return process_ui_is_chinese()
               ? "文本操作的结果超过 " + mebibytes + " MiB，已停止，文本未改变。"
               : "The text action's result would be larger than " + mebibytes +
                     " MiB, so it was stopped; the text is unchanged.";
}

}  // namespace qm
