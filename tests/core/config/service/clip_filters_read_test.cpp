// The configured category items as the router and the windows read them.

#include "core/config/service/clip_filters_read.h"

#include <gtest/gtest.h>

#include "core/config/records/clip_filter_items.h"
#include "core/host/host_core.h"
#include "tests/core/config/service/settings_test_host.h"

namespace qm {
namespace {

TEST(ClipFiltersRead, TheItemsInOrderOrNoneWhenOneCannotBeWritten) {
    test::SettingsTestHost host;
    host.core.state->lock()->clip_filter_items = {
        ClipFilterItemDto{"b", "Second", "mask:6", 6, 0, "fa:Image"},
        ClipFilterItemDto{"a", "", "all", 1, 2, ""},
    };
    EXPECT_EQ(dump_json_compact(clip_filter_items_json(host.core)),
              R"([{"id":"b","displayName":"Second","type":"mask:6","itemType":6,"starType":0,)"
              R"("icon":"fa:Image"},{"id":"a","displayName":"","type":"all","itemType":1,)"
              R"("starType":2,"icon":""}])");

    // One name that JSON cannot hold: no item at all (the windows then show the defaults), not
    // the list without it.
    host.core.state->lock()->clip_filter_items.push_back(
        ClipFilterItemDto{"c", "bad \xc3", "text", 2, 0, ""});
    EXPECT_EQ(clip_filter_items_json(host.core), Json::array());

    host.core.state->lock()->clip_filter_items.clear();
    EXPECT_EQ(clip_filter_items_json(host.core), Json::array());
}

}  // namespace
}  // namespace qm
