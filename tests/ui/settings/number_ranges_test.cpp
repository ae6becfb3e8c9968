// The settings form over a real host on the writes that numbers and the history limit make: a
// typed number outside its setting's range is refused in the window with the range (nothing
// reaches the core), and a history limit below the clips the store holds opens the form's
// confirmation, which alone lets the write delete them.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/config/forms/setting_ranges.h"
#include "core/model/clip_record.h"
#include "core/model/tables/clip_table.h"
#include "core/store/store_connection.h"
#include "core/util/time.h"
#include "tests/support/setting_record_forms.h"
#include "tests/ui/settings/form_window_test_support.h"
#include "ui/settings/removal_confirmation.h"
#include "ui/settings/settings_form.h"
#include "ui/settings/settings_write_queue.h"
#include "ui/widgets/search_input.h"

namespace qm::settings_test {
namespace {

std::string integer_text(double value) {
    return std::to_string(static_cast<std::int64_t>(value));
}

class NumberRangesTest : public FormWindowFixture {
protected:
    void open_form(std::string config_id) {
        FormWindowOptions options;
        options.config_id = std::move(config_id);
        ASSERT_NO_FATAL_FAILURE(open(options));
    }

    void commit(const std::string& key) {
        with_form([&](SettingsForm& f, uikit::Window& w, uikit::Context<SettingsForm>& cx) {
            commit_field_editor(f, key, w, cx);
        });
        draw();
    }

    // The host's store holding `unpinned` clips and two pinned ones, one second apart.
    void fill_store(int unpinned) {
        auto store = open_store_connection(host_.core.layout->root / "userdata.db");
        ASSERT_TRUE(store) << display_core_error(store.error());
        std::vector<ClipRecord> clips;
        for (int i = 0; i < unpinned + 2; ++i) {
            ClipRecord clip = new_text_clip("clip " + std::to_string(i), std::string("p"));
            clip.create_time = from_unix_millis(1700000000000 + i * 1000);
            clip.is_top = i < 2;
            clips.push_back(std::move(clip));
        }
        ASSERT_TRUE(insert_clip_item_rows(*store, clips));
        host_.core.store = std::make_shared<Guarded<StoreConnection>>(std::move(*store));
    }
    std::int64_t unpinned_count() {
        auto counts = count_clip_items_by_pin(*host_.core.store->lock());
        EXPECT_TRUE(counts);
        return counts ? counts->unpinned : -1;
    }
    bool confirmation_open() { return form().removal_confirmation.has_value(); }
};

TEST_F(NumberRangesTest, ATypedNumberOutsideItsRangeIsRefusedWithTheRange) {
    std::map<std::string_view, int> typed_fields;
    for (const NumericSettingRange& range : numeric_setting_ranges()) {
        const std::string key(range.key);
        ASSERT_NO_FATAL_FAILURE(open_form(std::string(test::form_id_of(range.record))));
        if (!form().text_inputs.contains(key))
            continue;  // a slider: no typed value
        ++typed_fields[test::form_id_of(range.record)];
        const Json stored = stored_value(key);
        for (const std::string& outside :
             std::vector<std::string>{integer_text(range.min - 1), integer_text(range.max + 1),
                                      std::string("3000000000"), std::string("4294967301")}) {
            SCOPED_TRACE(key + " = " + outside);
            type_into(key, outside);
            commit(key);
            ASSERT_NO_FATAL_FAILURE(settle());
            const Json* field = find_form_field(form(), key);
            ASSERT_NE(field, nullptr);
            EXPECT_EQ(form().status,
                      FormStatus::input_notice(
                          true, numeric_range_refusal(
                                    field_display_name(*field), field->at("min").get<double>(),
                                    field->at("max").get<double>(), FormLanguage::English)));
            EXPECT_EQ(input_text(key), outside);
            EXPECT_EQ(stored_value(key), stored);
        }
        // The field's bounds are the setting's (the folder menu's may be lower: the history's).
        const Json* field = find_form_field(form(), key);
        EXPECT_EQ(field->at("min").get<double>(), range.min) << key;
        if (key != "ReOpenMenuLimit") {
            EXPECT_EQ(field->at("max").get<double>(), range.max) << key;
        }
    }
    EXPECT_EQ(typed_fields, (std::map<std::string_view, int>{
                                {"clip", 4}, {"quickPaste", 5}, {"user", 2}, {"menu_global", 3}}));
}

TEST_F(NumberRangesTest, AHistoryLimitBelowTheStoredClipsDeletesOnlyAfterTheConfirmation) {
    ASSERT_NO_FATAL_FAILURE(fill_store(20));
    ASSERT_NO_FATAL_FAILURE(open_form("clip"));
    const Json stored = stored_value("MaxItemSize");

    // Cancel, Escape and a press outside the card keep every clip and the stored limit.
    for (const std::string answer : {"cancel", "escape", "outside"}) {
        SCOPED_TRACE(answer);
        type_into("MaxItemSize", "5");
        commit("MaxItemSize");
        ASSERT_TRUE(wait_until([&] { return shows_text("permanently deletes the 15 oldest"); }));
        EXPECT_TRUE(confirmation_open());
        if (answer == "cancel") {
            ASSERT_NO_FATAL_FAILURE(click("settings-removal-cancel"));
        } else if (answer == "escape") {
            press("escape");
        } else {
            click_at({4, 4});
        }
        ASSERT_NO_FATAL_FAILURE(settle());
        EXPECT_FALSE(confirmation_open());
        EXPECT_FALSE(element("settings-removal-card").has_value());
        EXPECT_EQ(unpinned_count(), 20);
        EXPECT_EQ(stored_value("MaxItemSize"), stored);
        EXPECT_EQ(field_value("MaxItemSize"), stored);
        EXPECT_EQ(input_text("MaxItemSize"), stored.dump());
    }

    // A limit the history fits in asks nothing.
    type_into("MaxItemSize", "20");
    commit("MaxItemSize");
    ASSERT_NO_FATAL_FAILURE(settle());
    EXPECT_FALSE(confirmation_open());
    EXPECT_EQ(stored_value("MaxItemSize"), Json(20));
    EXPECT_EQ(unpinned_count(), 20);

    // Confirmed, the limit is stored and the oldest unpinned clips go.
    type_into("MaxItemSize", "5");
    commit("MaxItemSize");
    ASSERT_TRUE(wait_until([&] { return element("settings-removal-confirm").has_value(); }));
    ASSERT_NO_FATAL_FAILURE(click("settings-removal-confirm"));
    ASSERT_NO_FATAL_FAILURE(settle());
    EXPECT_FALSE(confirmation_open());
    EXPECT_EQ(stored_value("MaxItemSize"), Json(5));
    EXPECT_EQ(unpinned_count(), 5);
}

TEST_F(NumberRangesTest, NoNumberWrittenInTheWindowDeletesClipsUnasked) {
    // Every typed field of the forms, at the bounds of its range and in between: only the
    // history limit ever asks, and with every question answered "Cancel" no clip goes.
    ASSERT_NO_FATAL_FAILURE(fill_store(30));
    for (const NumericSettingRange& range : numeric_setting_ranges()) {
        const std::string key(range.key);
        ASSERT_NO_FATAL_FAILURE(open_form(std::string(test::form_id_of(range.record))));
        if (!form().text_inputs.contains(key))
            continue;
        for (const double value :
             {range.min, range.max, std::floor((range.min + range.max) / 2), range.min + 1}) {
            SCOPED_TRACE(key + " = " + integer_text(value));
            type_into(key, integer_text(value));
            commit(key);
            const bool asks = key == "MaxItemSize" && value < 30;
            EXPECT_EQ(confirmation_open(), asks);
            if (asks) {
                ASSERT_NO_FATAL_FAILURE(click("settings-removal-cancel"));
            }
            ASSERT_NO_FATAL_FAILURE(settle());
            EXPECT_EQ(unpinned_count(), 30);
        }
    }
}

}  // namespace
}  // namespace qm::settings_test
