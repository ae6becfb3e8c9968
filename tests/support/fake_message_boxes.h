#pragma once
// The message boxes of a test: every question gets the same answer, and each is remembered.

#include <cstdint>
#include <vector>

#include "core/config/data_location_change.h"

namespace qm::test {

class FakeMessageBoxes final : public MessageBoxes {
public:
    explicit FakeMessageBoxes(DialogAnswer answer) : answer_(answer) {}

    DialogAnswer ask_yes_no(const QuestionBox& box) override {
        asked.push_back(box);
        return answer_;
    }

    // The window each question belonged to, in order.
    std::vector<std::uint64_t> owners() const {
        std::vector<std::uint64_t> windows;
        for (const QuestionBox& box : asked) {
            windows.push_back(box.owner_window);
        }
        return windows;
    }

    std::vector<QuestionBox> asked;

private:
    DialogAnswer answer_;
};

}  // namespace qm::test
