// The clips a hostile or careless program can put on the clipboard, each taken the way a history
// row takes it (record, list row, content model, resources within the content budget, body drawn
// in an offscreen window): every one draws, its body stays within the lines and the picture
// height a row gives it, and its resources stay within the budget. Time and memory figures are
// the benchmark's; here the results are checked.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/model/clip_record.h"
#include "core/model/clipboard_item_dto.h"
#include "core/util/json.h"
#include "tests/ui/content/body_test_support.h"
#include "tests/ui/content/content_test_images.h"
#include "tests/ui/content/content_test_values.h"
#include "ui/content/content_budget.h"
#include "ui/content/content_model.h"
#include "ui/content/icon_rasterizer.h"
#include "ui/content/step_list.h"
#include "ui/content/text_body.h"
#include "uikit/div.h"

namespace qm::uikit {
namespace {
using test::gif_of;

constexpr float kWidth = 360;
using test::kMiB;
// Three lines of 13 px text at 1.35, the 160 px picture limit of a body and its chrome: no
// hostile body may grow past this.
constexpr float kTallestBody = 260;

using test::bytes_of;

ClipboardItemDto row_of(const ClipRecord& record) {
    return build_clipboard_item_dto(record, std::nullopt);
}

std::string many_words(std::size_t bytes) {
    std::string text;
    text.reserve(bytes + 64);
    for (std::size_t line = 0; text.size() < bytes; ++line)
        text += "line " + std::to_string(line) + " of a very long copied log file\n";
    return text;
}

// One hostile clip: its list row and what its owner would load for it.
struct HostileClip {
    const char* name;
    ClipboardItemDto item;
    ContentResources resources;
};

std::vector<HostileClip> hostile_clips() {
    std::vector<HostileClip> clips;

    ClipRecord text;
    text.id = "huge-text";
    text.body_text = many_words(30 * kMiB);
    clips.push_back({"30 MiB of text", row_of(text), {}});

    ClipRecord line;
    line.id = "one-line";
    line.body_text = std::string(kMiB, 'x');
    clips.push_back({"a text of one 1 MiB line", row_of(line), {}});

    ClipRecord links;
    links.id = "links";
    links.body_text.emplace();
    for (int i = 0; i < 100'000; ++i)
        *links.body_text += "https://example.org/page/" + std::to_string(i) + " ";
    clips.push_back({"100,000 links", row_of(links), {}});

    ClipRecord html;
    html.id = "nested-html";
    html.kind = ClipKind::HtmlClipItem;
    html.html_data.emplace();
    for (int i = 0; i < 100'000; ++i)
        *html.html_data += "<div><span style=\"color:#ff0000\">";
    *html.html_data += "deep";
    for (int i = 0; i < 100'000; ++i)
        *html.html_data += "</span></div>";
    html.body_text = "deep #ff0000 " + std::string(200'000, '(');
    clips.push_back({"an HTML body with deep nesting", row_of(html), {}});

    // Step icons of untrusted bytes: every one is refused by the rasteriser, so the owner
    // stores the icon name without a picture and the row draws its fallback icon.
    const std::vector<std::string> icons = {
        R"x(<svg xmlns="http://www.w3.org/2000/svg" width="16" height="16"><image href="https://example.org/x.png" width="16" height="16"/></svg>)x",
        R"x(<svg xmlns="http://www.w3.org/2000/svg" width="16" height="16"><image href="file:///etc/passwd" width="16" height="16"/></svg>)x",
        R"x(<svg xmlns="http://www.w3.org/2000/svg" width="16" height="16"><script>alert(1)</script></svg>)x",
        R"x(<svg xmlns="http://www.w3.org/2000/svg" width="1e10" height="1e10"><rect width="1" height="1"/></svg>)x",
        R"x(<?xml version="1.0"?><!DOCTYPE svg [<!ENTITY a "aaaaaaaaaa"><!ENTITY b "&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;"><!ENTITY c "&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;">]><svg xmlns="http://www.w3.org/2000/svg"><text>&c;</text></svg>)x",
    };
    ClipboardItemDto steps;
    steps.id = "steps";
    steps.kind = "StepClipItem";
    steps.display_text = "Steps";
    Json lines = Json::array();
    ContentResources step_resources;
    for (std::size_t i = 0; i < icons.size(); ++i) {
        const std::string icon_name = "icon:hostile-" + std::to_string(i);
        lines.push_back(Json{{"title", "Step " + std::to_string(i)}, {"icon", icon_name}});
        std::optional<ImageHolder> icon = rasterize_svg_icon(bytes_of(icons[i]));
        step_resources.icons[icon_name] = ContentImage{icon.value_or(nullptr), 0, 0};
    }
    steps.step_presentation = Json{{"previewLines", lines}, {"statsLabel", "5 steps"}};
    clips.push_back(
        {"SVG step icons with references, scripts, huge sizes, entities", steps, step_resources});

    for (const auto& [name, path, bytes] :
         {std::tuple{"a PNG declaring 30000 x 30000 pixels", "C:\\huge.png",
                     test::png_declaring(30'000, 30'000, "not zlib")},
          std::tuple{"a GIF of 10,000 frames", "C:\\endless.gif", gif_of(10'000, 64)}}) {
        ClipRecord file;
        file.id = std::string("file-") + path;
        file.kind = ClipKind::FileClipItem;
        file.file_paths = {path};
        HostileClip clip{name, row_of(file), {}};
        // What a loader makes of the bytes: nothing; and if a holder got in anyway, the budget
        // trim drops it.
        const std::vector<std::uint8_t> raw = bytes_of(bytes);
        EXPECT_FALSE(decode_icon_source(raw, 1024, 640)) << name;
        auto image = Image::from_bytes(raw);
        EXPECT_TRUE(image.has_value()) << name;
        clip.resources.images[path] =
            ContentImage{image ? make_image_holder(*image) : nullptr, 30'000, 30'000};
        clip.resources.path_states[path] = PathMeta{std::uint64_t{bytes.size()}, true};
        clips.push_back(std::move(clip));
    }
    return clips;
}

class HostileContent : public content_test::BodyWindowTest {
protected:
    // The body's bounds after one frame.
    std::optional<Bounds> draw_body(const ItemContentModel& model,
                                    const ContentResources& resources) {
        open_view(
            [this, &model, &resources](Window&, App&) -> AnyElement {
                return surface_column(0).child(
                    div()
                        .id("body")
                        .w(px(kWidth))
                        .child(render_step_list("row", model, resources,
                                                InlineFlowStyle{3, kWidth, 13, 1.35f}, tokens_,
                                                false, BodyHoverArgs{})));
            },
            {kWidth, 600});
        draw_window();
        if (const auto body = element("body"))
            return body->bounds;
        return std::nullopt;
    }
};

TEST_F(HostileContent, EveryClipDrawsWithinTheRowsLinesAndTheContentBudget) {
    for (HostileClip& clip : hostile_clips()) {
        SCOPED_TRACE(clip.name);
        const ItemContentModel model = build_item_content_model(
            clip.item, 0, clip.item.display_text, clip.item.highlight_hit_ranges);
        trim_content_to_budget(clip.resources, kContentByteBudget);
        EXPECT_LE(estimate_content_bytes(clip.resources), kContentByteBudget);
        for (const auto& [path, image] : clip.resources.images)
            EXPECT_FALSE(image.image) << path << " kept a picture of unknown or huge size";

        const std::optional<Bounds> body = draw_body(model, clip.resources);
        ASSERT_TRUE(body.has_value());
        EXPECT_GT(body->size.height, 0);
        EXPECT_LE(body->size.height, kTallestBody);
    }
}

// The list row shortens what it shows, but the body itself is bounded too: the whole 30 MiB text,
// a 1 MiB line and 100,000 links handed straight to a text body draw three lines.
TEST_F(HostileContent, TextBodiesOfHugeTextsDrawTheirClampedLinesOnly) {
    std::string links;
    for (int i = 0; i < 100'000; ++i)
        links += "https://example.org/page/" + std::to_string(i) + " ";
    for (const auto& [name, text] : {std::pair{"30 MiB of text", many_words(30 * kMiB)},
                                     std::pair{"one 1 MiB line", std::string(kMiB, 'x')},
                                     std::pair{"one 1 MiB line of colours",
                                               [] {
                                                   std::string colours;
                                                   while (colours.size() < kMiB)
                                                       colours += "#ff8800";
                                                   return colours;
                                               }()},
                                     std::pair{"100,000 links", links}}) {
        SCOPED_TRACE(name);
        // Finding the links of 30 MiB is the content model's test; here only the drawing counts.
        const ItemContentModel model =
            text.size() > 8 * kMiB ? LinkedText{text, {}, {}} : build_linked_text(text, {});
        const std::optional<Bounds> body = draw_body(model, {});
        ASSERT_TRUE(body.has_value());
        EXPECT_GT(body->size.height, 0);
        EXPECT_LE(body->size.height, 3 * 13 * 1.35f + 1);
    }
}

}  // namespace
}  // namespace qm::uikit
