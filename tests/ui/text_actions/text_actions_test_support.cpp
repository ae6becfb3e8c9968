#include "tests/ui/text_actions/text_actions_test_support.h"

#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "core/host/host_core.h"

namespace qm::text_actions_test {

void PageFixture::reload_host_list() {
    auto loaded = load_text_action_data(file());
    ASSERT_TRUE(loaded.has_value()) << loaded.error();
    host_.state->lock()->text_actions = std::move(*loaded);
}

std::vector<std::string> PageFixture::host_titles() const {
    std::vector<std::string> titles;
    for (const Json& action : host_.state->lock()->text_actions)
        titles.push_back(action.at("Title").get<std::string>());
    return titles;
}

}  // namespace qm::text_actions_test
