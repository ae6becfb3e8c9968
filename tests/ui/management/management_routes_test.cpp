// The routes of the management window: the data-location spellings and the page a route opens.

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>

#include "ui/management/management_page.h"

namespace qm {
namespace {

TEST(ManagementRoutes, DataLocationSpellingsGiveTheCanonicalRoute) {
    struct Case {
        std::string_view route;
        bool data_location;
    };
    for (const Case& c : {
             Case{"data", true},
             Case{"/main/data", true},
             Case{"/main/data?tab=1", true},
             Case{"/main/data/", true},
             Case{"dataLocation", true},
             Case{"setting dataLocation", true},
             Case{"/settings/dataLocation", true},
             Case{"/main/settings/dataLocation#top", true},
             Case{"/main/settings/datalocation", false},  // case-sensitive
             Case{"Data", false},
             Case{"/main/data/x", false},
             Case{"", false},
             Case{"///", false},
             Case{"?data", false},
         }) {
        const std::optional<std::string> got = is_data_location_route(c.route);
        EXPECT_EQ(got.has_value(), c.data_location) << c.route;
        if (got) {
            EXPECT_EQ(*got, "/main/settings/dataLocation") << c.route;
        }
    }
}

TEST(ManagementRoutes, PageForRoute) {
    struct Case {
        std::string_view route;
        std::string_view page;
    };
    for (const Case& c : {
             Case{"/main/data?x=1", "data"},
             Case{"data", "data"},
             Case{"setting dataLocation", "data"},
             Case{"lan", "lan"},
             Case{"/main/lan", "lan"},
             Case{"/main/lan/", "lan"},
             Case{"docs", "docs"},
             Case{"help", "docs"},
             Case{"/main/docs", "docs"},
             Case{"/main/docs#commands", "docs"},
             Case{"/main/docs/", "docs"},
             Case{"/main/docs/commands", "home"},  // a sub-path alone is not the help page
             Case{"Help", "home"},                 // case-sensitive
             Case{"/MAIN/DOCS", "home"},
             Case{"/main/home", "home"},
             Case{"", "home"},
             Case{"anything", "home"},
         }) {
        EXPECT_EQ(page_for_route(c.route), c.page) << c.route;
    }
}

}  // namespace
}  // namespace qm
