#include "ui/preview/preview_fixture.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

#include "assets/embedded_assets.h"
#include "core/util/json.h"
#include "core/util/utf.h"

namespace qm {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::StartsWith;

constexpr std::string_view kFixturePrefix = "Invalid clipboard preview fixture: ";
constexpr std::string_view kFixtureSchemaRule =
    "Unsupported clipboard preview fixture schemaVersion.";
constexpr std::string_view kItemsRule =
    "Clipboard preview fixture must contain a bounded, non-empty item list.";
constexpr std::string_view kStressRule =
    "Clipboard preview stress count is outside the supported range.";
constexpr std::string_view kIdRule = "Clipboard preview item ids must be non-empty and unique.";
constexpr std::string_view kSelectedRule =
    "Clipboard preview selectedId must refer to a fixture item.";
constexpr std::string_view kRowLimit = "Preview fixture is limited to 1000 rows.";

Json item_json(std::string_view id) {
    return Json{{"id", id},
                {"kind", "TextClipItem"},
                {"createTime", "2026-10-11T12:00:00Z"},
                {"sourceProcessName", "notepad.exe"}};
}

// A small valid fixture document (two items "a" and "b", "a" selected) after a change.
std::string small_fixture(const std::function<void(Json&)>& change = {}) {
    Json document{{"schemaVersion", 1},
                  {"title", "t"},
                  {"selectedId", "a"},
                  {"items", Json::array({item_json("a"), item_json("b")})},
                  {"stress", {{"count", 10}, {"seed", 0}}}};
    if (change) {
        change(document);
    }
    return document.dump(2);
}

// The built-in document after a change to its JSON value.
std::string changed_builtin(const std::function<void(Json&)>& change) {
    auto document = parse_json_strict(assets::preview_fixture_document());
    EXPECT_TRUE(document.has_value());
    change(*document);
    return document->dump(2);
}

FixtureSource load_builtin() {
    auto source = load_preview_fixture(assets::preview_fixture_document());
    EXPECT_TRUE(source.has_value()) << source.error();
    return source ? *source : FixtureSource{};
}

std::string fixture_load_error(std::string_view text) {
    auto source = load_preview_fixture(text);
    EXPECT_FALSE(source.has_value());
    return source ? std::string() : source.error();
}

std::vector<std::string> row_ids(const FixtureSource& source) {
    std::vector<std::string> ids;
    for (const auto& row : source.rows) {
        ids.push_back(row.id);
    }
    return ids;
}

TEST(PreviewFixture, BuiltInFixtureLoadsSevenItems) {
    const FixtureSource source = load_builtin();
    EXPECT_EQ(source.schema_version, 1u);
    EXPECT_EQ(source.title, "剪贴板");
    EXPECT_EQ(source.selected_id, "fixture-short");
    EXPECT_EQ(source.stress, (StressFixture{1000, 0}));
    EXPECT_THAT(row_ids(source),
                ElementsAre("fixture-pinned", "fixture-short", "fixture-long", "fixture-image",
                            "fixture-files", "fixture-html", "fixture-url"));
    ASSERT_EQ(source.items.size(), 7u);
    for (std::size_t i = 0; i < source.items.size(); ++i) {
        const FixtureItem& item = source.items[i];
        EXPECT_EQ(item.title, std::optional<std::string>(""));
        EXPECT_EQ(item.is_top, i == 0);
        // One minute apart, newest first, from 2026-10-11T12:00:00Z.
        const Instant noon = *parse_rfc3339("2026-10-11T12:00:00Z");
        EXPECT_EQ(item.create_time, (Instant{noon.seconds - 60 * static_cast<std::int64_t>(i), 0}))
            << item.id;
    }
    struct Expected {
        std::string_view id;
        ClipKind kind;
        std::string_view source_process_name;  // empty: not fixed (the code editor)
        std::string_view description;
    };
    const std::vector<Expected> expected = {
        {"fixture-pinned", ClipKind::TextClipItem, "", "固定置顶样例"},
        {"fixture-short", ClipKind::TextClipItem, "notepad.exe", "短文本与默认选中状态"},
        {"fixture-long", ClipKind::TextClipItem, "", "长中文、emoji、多行裁切"},
        {"fixture-image", ClipKind::ImageClipItem, "mspaint.exe",
         "固定色块、圆形和网格的无用户数据样例"},
        {"fixture-files", ClipKind::FileClipItem, "explorer.exe",
         "虚构路径，仅用于文件标签视觉验证"},
        {"fixture-html", ClipKind::HtmlClipItem, "msedge.exe", "富文本类型的文字预览"},
        {"fixture-url", ClipKind::TextClipItem, "msedge.exe", "固定公开示例网址"},
    };
    for (std::size_t i = 0; i < expected.size(); ++i) {
        const FixtureItem& item = source.items[i];
        EXPECT_EQ(item.id, expected[i].id);
        EXPECT_EQ(item.kind, expected[i].kind) << item.id;
        EXPECT_EQ(item.description, expected[i].description) << item.id;
        if (!expected[i].source_process_name.empty()) {
            EXPECT_EQ(item.source_process_name, expected[i].source_process_name) << item.id;
        }
        EXPECT_EQ(item.thumbnail.has_value(), item.id == "fixture-image") << item.id;
        EXPECT_EQ(item.file_paths.empty(), item.id != "fixture-files") << item.id;
    }
    EXPECT_EQ(source.items[1].text, "快速复制，轻松回贴。");
    EXPECT_EQ(source.items[3].text, "设计对齐缩略图");
    EXPECT_EQ(source.items[4].text, "界面对齐说明.txt\n配色参数.json");
    EXPECT_EQ(source.items[5].text, "富文本保留原始载荷；列表只展示既有文字预览。");
    EXPECT_THAT(source.items[4].file_paths,
                ElementsAre("C:\\ClipFixture\\界面对齐说明.txt", "C:\\ClipFixture\\配色参数.json"));
    EXPECT_EQ(source.items[6].text, "https://example.com/clip/design-alignment");
    EXPECT_EQ(scalar_count(source.items[0].text), 27u);
    EXPECT_EQ(scalar_count(source.items[2].text), 148u);
    EXPECT_EQ(std::count(source.items[2].text.begin(), source.items[2].text.end(), '\n'), 3);
    EXPECT_THAT(source.items[2].text, HasSubstr("\xF0\x9F\x93\x8B"));  // U+1F4CB
    EXPECT_THAT(source.items[2].text, HasSubstr("\xF0\x9F\x8C\x8F"));  // U+1F30F
    EXPECT_EQ(source.items[0].source_process_name, source.items[2].source_process_name);
}

TEST(PreviewFixture, BuiltInTextIsCrLfUtf8OfTheStatedSize) {
    const std::string_view text = assets::preview_fixture_document();
    EXPECT_EQ(text.size(), 3'348u);
    EXPECT_TRUE(text.ends_with("}\r\n"));
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\n') {
            EXPECT_TRUE(i > 0 && text[i - 1] == '\r') << "bare line feed at byte " << i;
        }
    }
    EXPECT_TRUE(is_valid_utf8(text));
}

TEST(PreviewFixture, RowsCarryTheItemsAsClipRecords) {
    const FixtureSource source = load_builtin();
    ASSERT_EQ(source.rows.size(), 7u);
    for (std::size_t i = 0; i < source.rows.size(); ++i) {
        const ClipRecord& row = source.rows[i];
        const FixtureItem& item = source.items[i];
        EXPECT_EQ(row.kind, item.kind);
        EXPECT_EQ(row.title, item.title);
        EXPECT_EQ(row.body_text, std::optional<std::string>(item.text));
        EXPECT_EQ(row.file_paths, item.file_paths);
        EXPECT_EQ(row.is_top, item.is_top);
        EXPECT_EQ(row.sub_index, static_cast<std::int32_t>(i));
        EXPECT_EQ(row.create_time, item.create_time);
        EXPECT_EQ(row.update_time, item.create_time);
        EXPECT_EQ(row.source_process_name, item.source_process_name);
        EXPECT_EQ(row.description, item.description);
        EXPECT_EQ(row.perceptual_hash, "");
        EXPECT_EQ(row.execute_param, "");
        EXPECT_EQ(row.usage_count, 0);
        EXPECT_FALSE(row.html_data || row.html_source_url || row.qq_rich_text || row.image_path ||
                     row.last_access || row.storage_revision)
            << row.id;
    }
    // The file sample hashes its paths; the HTML sample its text, like a text row.
    EXPECT_EQ(source.rows[4].content_hash, file_list_content_hash(source.items[4].file_paths));
    EXPECT_EQ(source.rows[5].content_hash, text_content_hash(source.items[5].text));
    EXPECT_EQ(source.rows[0].content_hash, text_content_hash(source.items[0].text));
    EXPECT_NE(source.rows[4].content_hash, text_content_hash(source.items[4].text));

    ASSERT_EQ(source.thumbnails.size(), 1u);
    EXPECT_EQ(source.thumbnails.at("fixture-image"),
              (PreviewThumbnail{320, 180, "设计对齐缩略图", "clip-main-thumbnail.png"}));
}

TEST(PreviewFixture, AppliesTheRulesWithTheirTexts) {
    struct Case {
        std::string name;
        std::function<void(Json&)> change;
        std::string expected;  // empty: loads
    };
    const auto thumbnail = [](std::uint32_t width, std::uint32_t height, std::string_view label) {
        return Json{{"width", width}, {"height", height}, {"label", label}, {"asset", "x.png"}};
    };
    const std::vector<Case> cases = {
        {"schema 2", [](Json& d) { d["schemaVersion"] = 2; }, std::string(kFixtureSchemaRule)},
        {"schema before items",
         [](Json& d) {
             d["schemaVersion"] = 0;
             d["items"] = Json::array();
         },
         std::string(kFixtureSchemaRule)},
        {"no items", [](Json& d) { d["items"] = Json::array(); }, std::string(kItemsRule)},
        {"stress count 0", [](Json& d) { d["stress"]["count"] = 0; }, std::string(kStressRule)},
        {"stress count 1001", [](Json& d) { d["stress"]["count"] = 1001; },
         std::string(kStressRule)},
        {"stress count 1000", [](Json& d) { d["stress"]["count"] = 1000; }, ""},
        {"id of spaces", [](Json& d) { d["items"][1]["id"] = "   "; }, std::string(kIdRule)},
        {"id of ideographic space", [](Json& d) { d["items"][1]["id"] = "\u3000"; },
         std::string(kIdRule)},
        {"repeated id", [](Json& d) { d["items"][1]["id"] = "a"; }, std::string(kIdRule)},
        {"ids differing by a space", [](Json& d) { d["items"][1]["id"] = "a "; }, ""},
        {"repeated id before a later bad thumbnail",
         [&](Json& d) {
             d["items"][1]["id"] = "a";
             d["items"].push_back(item_json("c"));
             d["items"][2]["thumbnail"] = thumbnail(0, 1, "x");
         },
         std::string(kIdRule)},
        {"earlier bad thumbnail before a later repeated id",
         [&](Json& d) {
             d["items"][0]["thumbnail"] = thumbnail(1, 0, "x");
             d["items"][1]["id"] = "a";
         },
         "Invalid thumbnail fixture for a."},
        {"own id fault before own thumbnail fault",
         [&](Json& d) {
             d["items"][1]["id"] = " ";
             d["items"][1]["thumbnail"] = thumbnail(0, 0, "");
         },
         std::string(kIdRule)},
        {"width 0 and blank label",
         [&](Json& d) { d["items"][1]["thumbnail"] = thumbnail(0, 10, " "); },
         "Invalid thumbnail fixture for b."},
        {"height 0", [&](Json& d) { d["items"][1]["thumbnail"] = thumbnail(10, 0, "l"); },
         "Invalid thumbnail fixture for b."},
        {"blank label", [&](Json& d) { d["items"][1]["thumbnail"] = thumbnail(10, 10, "\t"); },
         "Invalid thumbnail fixture for b."},
        {"asset that does not exist",
         [&](Json& d) { d["items"][1]["thumbnail"] = thumbnail(10, 10, "l"); }, ""},
        {"selected id in another case", [](Json& d) { d["selectedId"] = "A"; },
         std::string(kSelectedRule)},
        {"selected id with a space", [](Json& d) { d["selectedId"] = "a "; },
         std::string(kSelectedRule)},
    };
    for (const auto& test_case : cases) {
        auto source = load_preview_fixture(small_fixture(test_case.change));
        if (test_case.expected.empty()) {
            EXPECT_TRUE(source.has_value())
                << test_case.name << ": " << (source ? "" : source.error());
        } else {
            ASSERT_FALSE(source.has_value()) << test_case.name;
            EXPECT_EQ(source.error(), test_case.expected) << test_case.name;
        }
    }
}

TEST(PreviewFixture, AcceptsUpToAThousandItems) {
    const auto with_items = [](std::size_t count) {
        return small_fixture([count](Json& d) {
            d["items"] = Json::array();
            for (std::size_t i = 0; i < count; ++i) {
                d["items"].push_back(item_json(i == 0 ? "a" : "item-" + std::to_string(i)));
            }
        });
    };
    auto source = load_preview_fixture(with_items(1000));
    ASSERT_TRUE(source.has_value()) << source.error();
    EXPECT_EQ(source->rows.size(), 1000u);
    EXPECT_EQ(source->rows.back().id, "item-999");
    EXPECT_EQ(fixture_load_error(with_items(1001)), kItemsRule);
}

TEST(PreviewFixture, ReadingFaultsCarryThePrefix) {
    struct Case {
        std::string name;
        std::string text;
        std::string fault;
    };
    const std::vector<Case> cases = {
        {"negative stress count", small_fixture([](Json& d) { d["stress"]["count"] = -1; }),
         "invalid value: integer `-1`"},
        {"missing stress count", small_fixture([](Json& d) { d["stress"].erase("count"); }),
         "missing field `count`"},
        {"fractional width", small_fixture([](Json& d) {
             d["items"][0]["thumbnail"] = {
                 {"width", 1.5}, {"height", 1}, {"label", "l"}, {"asset", "x"}};
         }),
         "invalid type: floating point `1.5`"},
        {"kind in the wrong case",
         small_fixture([](Json& d) { d["items"][0]["kind"] = "textClipItem"; }),
         "unknown variant `textClipItem`, expected one of `TextClipItem`, `HtmlClipItem`, "
         "`ImageClipItem`, `FileClipItem`, `QQRichTextItem`, `LinkClipItem`, `CmdClipItem`, "
         "`StepClipItem`, `ActionClipItem`, `FavoriteClipItem`"},
        {"bad date-time",
         small_fixture([](Json& d) { d["items"][0]["createTime"] = "2026-10-11 noon"; }),
         "invalid value"},
        {"date-time without zone",
         small_fixture([](Json& d) { d["items"][0]["createTime"] = "2026-10-11T12:00:00"; }),
         "invalid value"},
        {"missing source process",
         small_fixture([](Json& d) { d["items"][0].erase("sourceProcessName"); }),
         "missing field `sourceProcessName`"},
        {"missing id", small_fixture([](Json& d) { d["items"][1].erase("id"); }),
         "missing field `id`"},
        {"missing kind", small_fixture([](Json& d) { d["items"][1].erase("kind"); }),
         "missing field `kind`"},
        {"is top as text", small_fixture([](Json& d) { d["items"][0]["isTop"] = "true"; }),
         "invalid type: string \"true\""},
        {"title as number", small_fixture([](Json& d) { d["items"][0]["title"] = 3; }),
         "invalid type: integer `3`"},
        {"items as object", small_fixture([](Json& d) { d["items"] = Json::object(); }),
         "invalid type: object"},
        {"key given twice",
         [] {
             std::string text = small_fixture();
             text.replace(text.find("\"title\": \"t\","), 13,
                          "\"title\": \"t\", \"title\": \"t\",");
             return text;
         }(),
         "duplicate field `title`"},
        {"text after the root", small_fixture() + " x", "trailing characters"},
        {"stress array of three", small_fixture([](Json& d) {
             d["stress"] = {1, 2, 3};
         }),
         "invalid length 3, expected struct StressFixture with 2 elements"},
        {"empty stress array", small_fixture([](Json& d) { d["stress"] = Json::array(); }),
         "invalid length 0, expected struct StressFixture with 2 elements"},
    };
    for (const auto& test_case : cases) {
        const std::string error = fixture_load_error(test_case.text);
        EXPECT_THAT(error, StartsWith(kFixturePrefix)) << test_case.name;
        EXPECT_THAT(error, HasSubstr(test_case.fault)) << test_case.name;
        EXPECT_THAT(error, HasSubstr(" at line ")) << test_case.name;
    }
}

TEST(PreviewFixture, OptionalFieldsTakeTheirDefaults) {
    auto source = load_preview_fixture(small_fixture([](Json& d) {
        d["stress"].erase("seed");
        d["items"][1]["title"] = nullptr;
        d["items"][1]["thumbnail"] = nullptr;
    }));
    ASSERT_TRUE(source.has_value()) << source.error();
    EXPECT_EQ(source->stress.seed, 0u);
    for (const FixtureItem& item : source->items) {
        EXPECT_EQ(item.title, std::nullopt);
        EXPECT_EQ(item.text, "");
        EXPECT_TRUE(item.file_paths.empty());
        EXPECT_FALSE(item.is_top);
        EXPECT_EQ(item.description, "");
        EXPECT_EQ(item.thumbnail, std::nullopt);
    }
    EXPECT_EQ(source->rows[0].body_text, std::optional<std::string>(""));
    EXPECT_EQ(source->rows[0].content_hash, text_content_hash(""));
    EXPECT_TRUE(source->thumbnails.empty());
}

TEST(PreviewFixture, UnknownKeysAreIgnoredWherever) {
    auto loaded = load_preview_fixture(changed_builtin([](Json& d) {
        d["theme"] = Json{{"nested", Json::array({1, nullptr, "x"})}};
        d["items"][0]["pinnedBy"] = "someone";
        d["items"][3]["thumbnail"]["format"] = "png";
        d["stress"]["mode"] = Json::object();
    }));
    ASSERT_TRUE(loaded.has_value()) << loaded.error();
    EXPECT_EQ(*loaded, load_builtin());
}

TEST(PreviewFixture, RecordsMayBeWrittenAsArrays) {
    const auto values_of = [](const Json& object) {
        Json array = Json::array();
        for (const auto& [key, value] : object.items()) {
            array.push_back(value);
        }
        return array;
    };
    // Every item of the built-in fixture holds its ten fields in declaration order.
    auto loaded = load_preview_fixture(changed_builtin([&](Json& d) {
        for (auto& item : d["items"]) {
            if (item["thumbnail"].is_object()) {
                item["thumbnail"] = values_of(item["thumbnail"]);
            }
            item = values_of(item);
        }
        d["stress"] = values_of(d["stress"]);
        d = values_of(d);
    }));
    ASSERT_TRUE(loaded.has_value()) << loaded.error();
    EXPECT_EQ(*loaded, load_builtin());

    // A one-value stress array is the count alone.
    loaded = load_preview_fixture(small_fixture([](Json& d) { d["stress"] = Json::array({5}); }));
    ASSERT_TRUE(loaded.has_value()) << loaded.error();
    EXPECT_EQ(loaded->stress, (StressFixture{5, 0}));

    // An item array ending before its required createTime fails.
    const std::string error = fixture_load_error(small_fixture([](Json& d) {
        d["items"][0] = Json::array({"a", "TextClipItem", nullptr, "text"});
    }));
    EXPECT_THAT(error, HasSubstr("invalid length 4, expected struct FixtureItem with 10 elements"));
}

TEST(PreviewFixture, CreateTimeIsKeptInUtc) {
    auto source = load_preview_fixture(
        small_fixture([](Json& d) { d["items"][0]["createTime"] = "2026-10-11T20:00:00+08:00"; }));
    ASSERT_TRUE(source.has_value()) << source.error();
    EXPECT_EQ(source->items[0].create_time, *parse_rfc3339("2026-10-11T12:00:00Z"));
}

TEST(PreviewFixture, StressBuildCyclesTheItemsForAThousandRows) {
    FixtureSource source = load_builtin();
    ASSERT_TRUE(rebuild_fixture_rows(source, true, source.stress.count).has_value());
    ASSERT_EQ(source.rows.size(), 1000u);
    EXPECT_EQ(source.rows[0].id, "fixture-pinned-stress-0");
    EXPECT_EQ(source.rows[1].id, "fixture-short-stress-1");
    EXPECT_EQ(source.rows[6].id, "fixture-url-stress-6");
    EXPECT_EQ(source.rows[7].id, "fixture-pinned-stress-7");
    EXPECT_EQ(source.rows.back().id, "fixture-html-stress-999");

    std::size_t pinned = 0;
    for (std::size_t i = 0; i < source.rows.size(); ++i) {
        const ClipRecord& row = source.rows[i];
        EXPECT_EQ(row.is_top, i % 7 == 0) << row.id;
        pinned += row.is_top ? 1 : 0;
        EXPECT_EQ(row.sub_index, static_cast<std::int32_t>(i));
        EXPECT_EQ(row.create_time, source.items[i % 7].create_time);
        EXPECT_EQ(row.content_hash, source.rows[i % 7].content_hash);
    }
    EXPECT_EQ(pinned, 143u);

    // Thumbnails follow the image rows under their stress ids.
    EXPECT_EQ(source.thumbnails.size(), 143u);
    EXPECT_TRUE(source.thumbnails.contains("fixture-image-stress-3"));
    EXPECT_TRUE(source.thumbnails.contains("fixture-image-stress-997"));
    EXPECT_FALSE(source.thumbnails.contains("fixture-image"));

    // No stress row carries the selected id.
    EXPECT_TRUE(std::none_of(source.rows.begin(), source.rows.end(),
                             [&](const ClipRecord& row) { return row.id == source.selected_id; }));
}

TEST(PreviewFixture, StressSeedRotatesTheFirstItem) {
    FixtureSource source = load_builtin();
    source.stress.seed = 2;
    ASSERT_TRUE(rebuild_fixture_rows(source, true, 3).has_value());
    EXPECT_THAT(row_ids(source), ElementsAre("fixture-long-stress-0", "fixture-image-stress-1",
                                             "fixture-files-stress-2"));
    EXPECT_THAT(source.thumbnails, ::testing::SizeIs(1));
    EXPECT_TRUE(source.thumbnails.contains("fixture-image-stress-1"));

    // A seed at the 64-bit limit is reduced first and does not overflow.
    source.stress.seed = std::numeric_limits<std::uint64_t>::max();
    const std::size_t first = std::numeric_limits<std::uint64_t>::max() % 7;  // 1
    ASSERT_TRUE(rebuild_fixture_rows(source, true, 8).has_value());
    EXPECT_EQ(source.rows[0].id, source.items[first].id + "-stress-0");
    EXPECT_EQ(source.rows[6].id, source.items[(first + 6) % 7].id + "-stress-6");
    EXPECT_EQ(source.rows[7].id, source.items[first].id + "-stress-7");

    // Without stress the count and the seed do not matter.
    ASSERT_TRUE(rebuild_fixture_rows(source, false, 500).has_value());
    EXPECT_EQ(source.rows, load_builtin().rows);
}

TEST(PreviewFixture, FailedRebuildKeepsTheRowsItHad) {
    FixtureSource source = load_builtin();
    ASSERT_TRUE(rebuild_fixture_rows(source, true, 10).has_value());
    const auto rows = source.rows;
    const auto thumbnails = source.thumbnails;

    auto rebuilt = rebuild_fixture_rows(source, true, 1001);
    ASSERT_FALSE(rebuilt.has_value());
    EXPECT_EQ(rebuilt.error(), kRowLimit);
    EXPECT_EQ(source.rows, rows);
    EXPECT_EQ(source.thumbnails, thumbnails);

    EXPECT_FALSE(rebuild_fixture_rows(source, true, std::numeric_limits<std::uint64_t>::max()));
    EXPECT_EQ(source.rows, rows);

    ASSERT_TRUE(rebuild_fixture_rows(source, true, 1000).has_value());
    EXPECT_EQ(source.rows.size(), 1000u);
    ASSERT_TRUE(rebuild_fixture_rows(source, true, 0).has_value());
    EXPECT_TRUE(source.rows.empty());
    EXPECT_TRUE(source.thumbnails.empty());
}

TEST(PreviewFixture, RebuildOfASourceWithoutItemsFailsInsteadOfDividingByZero) {
    FixtureSource empty;
    EXPECT_FALSE(rebuild_fixture_rows(empty, true, 5).has_value());
    EXPECT_TRUE(empty.rows.empty());
    EXPECT_TRUE(rebuild_fixture_rows(empty, true, 0).has_value());
    EXPECT_TRUE(rebuild_fixture_rows(empty, false, 5).has_value());
}

}  // namespace
}  // namespace qm
