/*
 * Reloads the host's action list from the file on disk and reads its titles back in list order for
 * comparison.
 */
#include "tests/ui/text_actions/text_actions_test_support.h"

#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "core/host/host_handle.h"
#include "tests/support/host_state_access.h"

namespace qm::text_actions_test {

void PageFixture::reload_host_list() {
    auto loaded = load_text_action_data(file());
    // A failed load returns from this function only, before the host's list is touched; the caller
    // runs on.
    ASSERT_TRUE(loaded.has_value()) << loaded.error();
    test::set_host_text_actions(host_, std::move(*loaded));
}

std::vector<std::string> PageFixture::host_titles() const {
    std::vector<std::string> titles;
    // The host's entries spell the key "Title", the page's "title".
    for (const Json& action : test::host_text_actions(host_))
        titles.push_back(action.at("Title").get<std::string>());
    return titles;
}

}  // namespace qm::text_actions_test
