// Icon sources: how icon texts are classified, the glyph SVG text byte for byte, the step icon
// of each kind (glyph, shell icon, remote picture from a scripted loopback server) with the
// default glyph for every failure, and the resources of file lists, image paths, rich-text
// segments and step lists within the content budget.

#include "ui/content/icon_sources.h"

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "core/shell/icons/file_icons.h"
#include "core/shell/icons/vector_icons.h"
#include "core/util/image/rgba_image.h"
#include "tests/support/large_png.h"
#include "tests/support/scoped_env.h"
#include "tests/support/scripted_http_server.h"
#include "tests/support/temp_folder.h"
#include "ui/content/content_budget.h"
#include "ui/content/content_resources_builder.h"
#include "ui/content/row_content_cache.h"
#include "uikit/image.h"

namespace qm::icon_source_tests {
namespace {

using test::http_response;
using test::ScriptedHttpServer;

// Encodes a square of one opaque colour, appending four bytes (RGBA) per pixel. The explicit
// length of 4 takes the bytes by count instead of looking for a terminator. A failed encoding
// gives an empty string.
std::string solid_png(std::uint32_t side) {
    RgbaImage image{side, side, {}};
    for (std::uint32_t i = 0; i < side * side; ++i)
        image.pixels += std::string("\x20\x80\xC0\xFF", 4);
    return png_from_rgba(image).value_or(std::string());
}

// Binary mode keeps PNG bytes from being altered by newline translation. The stream closes when
// the function returns, so a caller can have the file read right afterwards.
void write_file(const std::filesystem::path& path, std::string_view bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// Copies the image bytes into a string for comparing and searching. The holder is dereferenced
// unchecked, so callers first make sure that it is not empty.
std::string bytes_text(const ImageHolder& holder) {
    const auto bytes = holder->bytes();
    return std::string(bytes.begin(), bytes.end());
}

// Draws the icon of an existing file as a real 32 px PNG; nothing for anything else.
class ExistingFileIcons final : public FileIconRenderer {
public:
    // Takes the name as a file path and ignores both flags and the requested size.
    std::optional<std::string> file_icon_png(std::string_view name, bool, bool,
                                             std::uint32_t) const override {
        // With an error code argument, exists() reports a failed lookup as false instead of
        // throwing, so such a name simply has no icon.
        std::error_code error;
        if (!std::filesystem::exists(std::filesystem::path(name), error))
            return std::nullopt;
        // The side of 32 is what the shell icon cases expect further down, where it tells these
        // icons from the 20 px remote one.
        return solid_png(32);
    }
    std::optional<std::string> icon_location_png(std::string_view, std::int32_t,
                                                 std::uint32_t) const override {
        return std::nullopt;
    }
};

// gtest creates a new fixture object for each test, so every test has its own loader and its own
// folder member, and no test depends on the order in which they run.
class IconSourcesTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The default glyph comes from the same table, so without it the fallback checks would
        // have nothing to compare with. A skip in SetUp also keeps the test body from running.
        // Tests declared with plain TEST do not pass through here.
        if (!lookup_vector_icon("Light_ListOl"))
            GTEST_SKIP() << "the icon font's table is not installed";
    }

    // The SVG text of the default glyph in `color`.
    static std::string default_glyph_svg(Rgba8 color) {
        // Builds the expected text with the library's own glyph functions; the exact form of that
        // text is pinned separately in GlyphSvgText. If no text comes out, "?" is returned, which
        // no SVG image equals, so a failed lookup cannot pass as a match.
        const auto glyph = build_fa_vector_svg(kDefaultStepIcon);
        return build_glyph_svg_text(glyph.value_or(Json()), color).value_or("?");
    }
    // The order of the conditions matters: the holder is tested before it is dereferenced for its
    // format and bytes. Because the fill colour is part of the text, a default glyph in another
    // colour does not match.
    static bool is_default_glyph(const ContentImage& icon, Rgba8 color) {
        return icon.image && icon.image->format() == uikit::ImageFormat::Svg &&
               bytes_text(icon.image) == default_glyph_svg(color);
    }

    FileIconLoader shell_icons_{std::make_shared<const ExistingFileIcons>()};
    test::TempFolder folder_;
};

constexpr Rgba8 kBlack{0, 0, 0, 255};

// ---- icon texts and glyph texts
// -------------------------------------------------------------------

TEST(IconSpecClassify, KindsAndValues) {
    struct Case {
        std::string icon_text;
        IconSpecKind kind;
        std::string text;
    };
    const std::vector<Case> cases = {
        {"", IconSpecKind::FontIcon, "fa:Light_ListOl"},
        {"   ", IconSpecKind::FontIcon, "fa:Light_ListOl"},
        {"TEXT:hello", IconSpecKind::FontIcon, "fa:Light_ListOl"},
        {"light_listOl", IconSpecKind::FontIcon, "fa:light_listOl"},
        {"FA:solid_star", IconSpecKind::FontIcon, "FA:solid_star"},
        {" Brands_Github_2 ", IconSpecKind::FontIcon, "fa:Brands_Github_2"},
        {"light_listOl:more", IconSpecKind::Local, "light_listOl:more"},
        {"fa:Light_", IconSpecKind::Local, "fa:Light_"},
        {"fa:thin_star", IconSpecKind::Local, "fa:thin_star"},
        {"fa:Light_List-Ol", IconSpecKind::Local, "fa:Light_List-Ol"},
        {"https://example.com/a.png", IconSpecKind::Remote, "https://example.com/a.png"},
        {"url:  http://example.com/a.png", IconSpecKind::Remote, "http://example.com/a.png"},
        {"//cdn.example.com/a.svg", IconSpecKind::Remote, "https://cdn.example.com/a.svg"},
        {"URL://x/y.png", IconSpecKind::Remote, "https://x/y.png"},
        {"HTTP://example.com/a.png", IconSpecKind::Local, "HTTP://example.com/a.png"},
        {"url:ftp://x", IconSpecKind::Local, "url:ftp://x"},
        {"icon:  /usr/bin/xterm ", IconSpecKind::Local, "/usr/bin/xterm"},
        {"icon:   ", IconSpecKind::Local, ""},
        {"/opt/app/app.png", IconSpecKind::Local, "/opt/app/app.png"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.icon_text);
        EXPECT_EQ(classify_icon_text(c.icon_text), (IconSpec{c.kind, c.text}));
    }
}

TEST(IconGlyphColor, CssThenHtmlThenOpaqueBlack) {
    EXPECT_EQ(icon_glyph_color("#336699"), (Rgba8{0x33, 0x66, 0x99, 255}));
    // An alpha of 0 is a valid result and must not be mistaken for a missing colour, which would
    // turn a transparent icon black.
    EXPECT_EQ(icon_glyph_color("rgba(10, 20, 30, 0)"), (Rgba8{10, 20, 30, 0}));
    EXPECT_EQ(icon_glyph_color("red"), (Rgba8{255, 0, 0, 255}));
    EXPECT_EQ(icon_glyph_color("not a colour"), kBlack);
    EXPECT_EQ(icon_glyph_color(""), kBlack);
}

TEST(GlyphSvgText, ExactTextWithEscapesAndOpacity) {
    Json glyph = Json::object();
    glyph["width"] = 448;
    glyph["height"] = 512;
    // Not drawable path data: it holds the five characters that XML escapes. The "&amp;" in it has
    // to come out as "&amp;amp;", which shows that existing entities are escaped again and not
    // recognised.
    glyph["path"] = "M0 0<1&amp;\"'>";
    // The glyph's 448 by 512 goes into the viewBox only, while the outer size is 56 by 56. The
    // opacity is alpha divided by 255: 128 / 255 is written as 0.5019608, and 255 gives a plain 1.
    // Hex digits are lower case, so 0xAB becomes "ab".
    EXPECT_EQ(build_glyph_svg_text(glyph, Rgba8{0x12, 0xAB, 0xEF, 128}),
              "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"56\" height=\"56\" "
              "viewBox=\"0 0 448 512\"><path fill=\"#12abef\" fill-opacity=\"0.5019608\" "
              "d=\"M0 0&lt;1&amp;amp;&quot;&apos;&gt;\"/></svg>");
    EXPECT_EQ(build_glyph_svg_text(glyph, kBlack),
              "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"56\" height=\"56\" "
              "viewBox=\"0 0 448 512\"><path fill=\"#000000\" fill-opacity=\"1\" "
              "d=\"M0 0&lt;1&amp;amp;&quot;&apos;&gt;\"/></svg>");
    const std::string transparent =
        build_glyph_svg_text(glyph, Rgba8{1, 2, 3, 0}).value_or(std::string());
    // The zero has to be written out, since SVG takes an absent fill-opacity as 1 and would draw
    // the glyph opaque.
    EXPECT_NE(transparent.find("fill-opacity=\"0\""), std::string::npos) << transparent;
}

TEST(GlyphSvgText, MissingOrMistypedFieldsGiveNoText) {
    // Starts from a valid glyph and changes a single field, so each rejected glyph has one
    // possible cause. A discarded JSON value is the marker for removing the key, which keeps
    // "absent" apart from any value a field could hold.
    const auto glyph_with = [](const char* key, Json value) {
        Json glyph = Json::object();
        glyph["width"] = 10;
        glyph["height"] = 10;
        glyph["path"] = "M0 0";
        if (value.is_discarded())
            glyph.erase(key);
        else
            glyph[key] = std::move(value);
        return glyph;
    };
    const Json gone(Json::value_t::discarded);
    // Covers each field absent, a negative and a fractional size, a number given as a string, a
    // path that is a number, and an array in place of the object.
    for (const Json& glyph :
         {glyph_with("width", gone), glyph_with("height", gone), glyph_with("path", gone),
          glyph_with("width", -1), glyph_with("height", 2.5), glyph_with("width", "10"),
          glyph_with("path", 7), Json::array()}) {
        SCOPED_TRACE(glyph.dump());
        EXPECT_FALSE(build_glyph_svg_text(glyph, kBlack).has_value());
    }
}

// ---- step icons ------------------------------------------------------------------------------

TEST_F(IconSourcesTest, GlyphsAreDrawableSvgImagesInTheColour) {
    // The name differs in case from the table entry used for the default glyph, so this also
    // relies on a lookup that ignores that difference.
    const auto icon = resolve_step_icon(shell_icons_, "light_listOl", "rgba(255, 0, 0, 0.5)");
    ASSERT_TRUE(icon.has_value());
    ASSERT_TRUE(icon->image);
    EXPECT_EQ(icon->image->format(), uikit::ImageFormat::Svg);
    EXPECT_EQ(icon->width, 56);
    EXPECT_EQ(icon->height, 56);
    const std::string svg = bytes_text(icon->image);
    // An alpha of 0.5 is stored in eight bits first: 0.5 * 255 = 127.5 becomes 128, and 128 / 255
    // is printed as 0.5019608, not 0.5.
    EXPECT_NE(svg.find("fill=\"#ff0000\" fill-opacity=\"0.5019608\""), std::string::npos) << svg;
    // Matching text alone would not show that the SVG can be drawn, so the image is also decoded.
    const auto decoded = uikit::decode_image(*icon->image);
    ASSERT_TRUE(decoded.has_value()) << decoded.error();
    EXPECT_EQ((*decoded)->size(), (uikit::Size{56, 56}));
    // The icon's budget is known from its own text.
    EXPECT_EQ(icon_fits_raster_budget(*icon->image), std::uint64_t{56 * 56 * 4});
}

TEST_F(IconSourcesTest, EveryFailedIconIsTheDefaultGlyph) {
    ScriptedHttpServer server;
    server.on("/missing.png", http_response("404 Not Found", {"Content-Length: 0"}));
    // The length of 9 matches the body "not a png", so the transfer itself succeeds and the
    // failure comes from decoding the answer.
    server.on("/garbage.png", http_response("200 OK", {"Content-Length: 9"}, "not a png"));
    const std::vector<std::string> icon_texts = {
        "fa:Solid_NoSuchGlyphAnywhere",       // a glyph the table lacks
        "light_listOl:more",                  // not a glyph: a shell icon that does not exist
        "icon:/no/such/program",              // a shell icon without an icon
        "icon:",                              // an empty shell icon
        server.url("/missing.png"),           // a remote icon answering 404
        "url:" + server.url("/garbage.png"),  // a remote answer that is no picture
    };
    // The same colour as the "#204060" passed below. The fallback has to use the requested colour,
    // so a default glyph in black would fail here.
    const Rgba8 color{0x20, 0x40, 0x60, 255};
    for (const std::string& icon_text : icon_texts) {
        SCOPED_TRACE(icon_text);
        const auto icon = resolve_step_icon(shell_icons_, icon_text, "#204060");
        // A failed icon still yields a value: the caller receives the default glyph, not an empty
        // optional.
        ASSERT_TRUE(icon.has_value());
        EXPECT_TRUE(is_default_glyph(*icon, color));
    }
}

TEST_F(IconSourcesTest, ShellAndRemotePicturesPassTheRasteriser) {
    const auto program = folder_ / "tool.bin";
    // The content is irrelevant, because ExistingFileIcons only asks whether the path exists.
    write_file(program, "binary");
    ScriptedHttpServer server;
    // A side of 20 differs from the 32 of the shell icons, so the decoded size reveals which
    // source supplied the picture.
    const std::string png = solid_png(20);
    server.on("/icon.png",
              http_response("200 OK", {"Content-Length: " + std::to_string(png.size())}, png));
    // The same program is given with and without the icon: prefix, and both forms must reach the
    // shell icon renderer.
    for (const std::string& icon_text :
         {"icon:" + program.string(), program.string(), server.url("/icon.png")}) {
        SCOPED_TRACE(icon_text);
        const auto icon = resolve_step_icon(shell_icons_, icon_text, "");
        ASSERT_TRUE(icon.has_value());
        ASSERT_TRUE(icon->image);
        EXPECT_EQ(icon->image->format(), uikit::ImageFormat::Png);
        // A raster keeps its own size within the 56 px icon height.
        const auto decoded = uikit::decode_image(*icon->image);
        ASSERT_TRUE(decoded.has_value()) << decoded.error();
        // Only the server's address begins with "http"; the other two texts are local. Both sides
        // are below 56, so this also shows that small rasters are not enlarged.
        const float side = icon_text.starts_with("http") ? 20 : 32;
        EXPECT_EQ((*decoded)->size(), (uikit::Size{side, side}));
        EXPECT_EQ(icon->width, side);
        EXPECT_EQ(icon->height, side);
    }
}

TEST_F(IconSourcesTest, RemoteSvgIconsAreDrawnIntoTheIconBox) {
    ScriptedHttpServer server;
    // The picture is half as wide as it is high, so the square result below cannot simply be its
    // own size.
    const std::string svg =
        "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"10\" height=\"20\" "
        "viewBox=\"0 0 10 20\"><rect width=\"10\" height=\"20\" fill=\"#00ff00\"/></svg>";
    server.on("/icon.svg",
              http_response("200 OK", {"Content-Length: " + std::to_string(svg.size())}, svg));
    // A protocol-relative address would go over TLS; the loopback server speaks plain HTTP.
    const auto icon = resolve_step_icon(shell_icons_, "url:" + server.url("/icon.svg"), "");
    ASSERT_TRUE(icon.has_value());
    ASSERT_TRUE(icon->image);
    // Unlike glyphs, which stay SVG, a remote SVG is handed on as a PNG that has already been
    // drawn.
    EXPECT_EQ(icon->image->format(), uikit::ImageFormat::Png);
    EXPECT_EQ(icon->width, 56);
    EXPECT_EQ(icon->height, 56);
}

// ---- content resources -----------------------------------------------------------------------

TEST_F(IconSourcesTest, FileListLoadsStatesIconsAndPicturesOfTheFirstEight) {
    std::vector<std::string> paths;
    for (int i = 0; i < 12; ++i) {
        // File 1 is a real picture with a .png name, the others are named .txt. File 2 is never
        // written, yet its path goes into the list like the rest.
        const auto path = folder_ / ("file" + std::to_string(i) + (i == 1 ? ".png" : ".txt"));
        if (i != 2)  // the third one is missing
            write_file(path, i == 1 ? solid_png(8) : "text");
        paths.push_back(path.string());
    }
    const ItemContentModel model = build_file_entries(paths, 0, "", {});
    const ContentResources resources = resolve_icon_image_source(shell_icons_, model, "#000");
    // The missing file counts towards the eight: it gets a state although it gets no icon.
    ASSERT_EQ(resources.path_states.size(), 8u);
    for (int i = 0; i < 12; ++i) {
        SCOPED_TRACE(paths[i]);
        const bool loaded = i < 8;
        EXPECT_EQ(resources.path_states.contains(paths[i]), loaded);
        EXPECT_EQ(resources.icons.contains(paths[i]), loaded && i != 2);
        // The guard is needed because at() throws for a path without an entry, which is the case
        // from index 8 on.
        if (loaded) {
            EXPECT_EQ(resources.path_states.at(paths[i]).exists, i != 2);
        }
    }
    for (const auto& [path, icon] : resources.icons) {
        EXPECT_TRUE(icon.image) << path;
    }
    // Among the loaded paths only file 1 is a picture, and its width of 8 is the side it was
    // written with.
    ASSERT_EQ(resources.images.size(), 1u);
    ASSERT_TRUE(resources.images.contains(paths[1]));
    EXPECT_TRUE(resources.images.at(paths[1]).image);
    EXPECT_EQ(resources.images.at(paths[1]).width, 8);
}

TEST_F(IconSourcesTest, ImagePathPictureIsDecodedWithinItsLimits) {
    const auto path = folder_ / "shot.png";
    // Both dimensions lie above the limits checked below, 4000 against 1024 and 3000 against 640,
    // so the picture has to be shrunk to pass.
    write_file(path, test::two_colour_png(4000, 3000));
    SinglePathModel single;
    single.path = path.string();
    single.is_image = true;
    const ContentResources resources = resolve_icon_image_source(shell_icons_, single, "");
    ASSERT_EQ(resources.path_states.size(), 1u);
    EXPECT_EQ(resources.path_states.at(single.path).exists, true);
    ASSERT_TRUE(resources.images.contains(single.path));
    const ContentImage& picture = resources.images.at(single.path);
    ASSERT_TRUE(picture.image);
    const auto decoded = uikit::decode_image(*picture.image);
    ASSERT_TRUE(decoded.has_value()) << decoded.error();
    EXPECT_LE((*decoded)->size().width, 1024);
    EXPECT_LE((*decoded)->size().height, 640);
    // A picture reduced to nothing would satisfy both upper limits, so the width must also be
    // positive.
    EXPECT_GT((*decoded)->size().width, 0);

    // The model is reused with is_image still set. A single path that is gone keeps its state but
    // gets no entry in images, unlike a rich-text segment, whose key stays with an empty picture.
    single.path = (folder_ / "gone.png").string();
    const ContentResources missing = resolve_icon_image_source(shell_icons_, single, "");
    EXPECT_EQ(missing.path_states.at(single.path).exists, false);
    EXPECT_TRUE(missing.images.empty());
}

// A copied text that is one Linux path, from the item to its resources: the picture of a file
// that is there, the "not there" state of one that is gone, by both builders of row resources.
TEST_F(IconSourcesTest, LinuxPathTextGetsItsPictureOrItsMissingState) {
    // With HOME set to the test folder, "~/cat.png" and the absolute path name the same file.
    const test::ScopedEnv home("HOME", folder_.path().string());
    write_file(folder_ / "cat.png", solid_png(12));
    const std::string present = (folder_ / "cat.png").string();
    const std::string gone = (folder_ / "gone.png").string();
    const struct {
        std::string text;
        std::string path;
        bool exists;
    } cases[] = {
        {present, present, true},
        {"~/cat.png", present, true},
        {"file://" + present, present, true},
        {gone, gone, false},
        {"~/gone.png", gone, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        ClipboardItemDto item;
        item.kind = "TextClipItem";
        item.display_text = c.text;
        ItemContentModel model = build_item_content_model(item, 0, c.text, {});
        // get_if gives null when the model holds another alternative, so the assertion stops the
        // test before the path is read.
        const auto* single = std::get_if<SinglePathModel>(&model);
        ASSERT_TRUE(single);
        EXPECT_EQ(single->path, c.path);
        RowContentBuildJob job;
        job.key = "row";
        job.content = model;
        // The row builder receives only the job and no icon loader, so the loop checks just the
        // states and pictures that both builders must agree on.
        for (const ContentResources& resources :
             {build_row_content_resources(job),
              resolve_icon_image_source(shell_icons_, model, "")}) {
            ASSERT_TRUE(resources.path_states.contains(c.path));
            EXPECT_EQ(resources.path_states.at(c.path).exists, c.exists);
            EXPECT_EQ(resources.path_states.at(c.path).is_missing(), !c.exists);
            if (c.exists) {
                ASSERT_TRUE(resources.images.contains(c.path));
                EXPECT_TRUE(resources.images.at(c.path).image);
                // 12 is the side cat.png was written with, so the entry describes that very file.
                EXPECT_EQ(resources.images.at(c.path).width, 12);
            } else {
                EXPECT_FALSE(resources.images.contains(c.path));
            }
        }
    }
}

TEST_F(IconSourcesTest, StepIconsAndSegmentPicturesKeepAbsentEntriesUnderTheirKeys) {
    ScriptedHttpServer server;
    server.on("/missing.png", http_response("404 Not Found", {"Content-Length: 0"}));
    StepPresentation steps;
    // Four lines carry three different icon texts, as the default glyph's name appears twice.
    // Icons are stored by text, which is why three entries are expected.
    for (const std::string& icon : {std::string("fa:Light_ListOl"), server.url("/missing.png"),
                                    std::string("fa:Light_ListOl"), std::string("icon:/no/such")})
        steps.preview_lines.push_back(PreviewLine{"step", "", "", icon, false});
    const ContentResources icons = resolve_icon_image_source(shell_icons_, steps, "#fff");
    EXPECT_TRUE(icons.images.empty());
    ASSERT_EQ(icons.icons.size(), 3u);
    // "#fff" expands to 255 in each channel.
    const Rgba8 white{255, 255, 255, 255};
    for (const auto& [icon_text, icon] : icons.icons) {
        SCOPED_TRACE(icon_text);
        // One entry asked for this glyph by name, while the 404 address and the absent program end
        // up with it as their fallback.
        EXPECT_TRUE(is_default_glyph(icon, white));
    }

    const auto picture = folder_ / "inline.png";
    write_file(picture, solid_png(30));
    RichSegmentsModel rich;
    // The text segment adds no entry, and the picture used twice shares one key, so two keys
    // remain: inline.png with a picture and lost.png with an empty one. A key with an empty holder
    // is therefore a normal result, and readers must test the holder, not just the key.
    rich.segments = {{ImRichDisplayKind::Text, "hello", std::nullopt},
                     {ImRichDisplayKind::Image, "", picture.string()},
                     {ImRichDisplayKind::Image, "", (folder_ / "lost.png").string()},
                     {ImRichDisplayKind::Image, "", picture.string()}};
    const ContentResources segments = resolve_icon_image_source(shell_icons_, rich, "");
    ASSERT_EQ(segments.images.size(), 2u);
    EXPECT_TRUE(segments.images.at(picture.string()).image);
    EXPECT_FALSE(segments.images.at((folder_ / "lost.png").string()).image);
    EXPECT_TRUE(segments.icons.empty());
}

TEST_F(IconSourcesTest, SegmentPicturesStayWithinTheContentBudget) {
    // Each picture decodes to 2048 x 56 RGBA (about 0.46 MB, counted twice): 40 of them pass
    // the 32 MiB budget, so the later ones are dropped while their keys stay.
    const std::string png = test::two_colour_png(2048, 56);
    RichSegmentsModel rich;
    for (int i = 0; i < 40; ++i) {
        const auto path = folder_ / ("part" + std::to_string(i) + ".png");
        write_file(path, png);
        rich.segments.push_back({ImRichDisplayKind::Image, "", path.string()});
    }
    const ContentResources resources = resolve_icon_image_source(shell_icons_, rich, "");
    EXPECT_EQ(resources.images.size(), 40u);
    EXPECT_LE(estimate_content_bytes(resources), kContentByteBudget);
    std::size_t kept = 0;
    for (const auto& [path, picture] : resources.images)
        kept += picture.image ? 1 : 0;
    // The bounds are loose so that small changes in the accounting do not break the test. The
    // lower one catches a budget that drops nearly everything, the upper one proves that some
    // pictures were dropped.
    EXPECT_GT(kept, 10u);
    EXPECT_LT(kept, 40u);
}

TEST_F(IconSourcesTest, CardJobsDoNothingForACardThatIsGone) {
    const auto picture = folder_ / "copied.png";
    write_file(picture, test::two_colour_png(300, 120));
    SinglePathModel single;
    single.path = picture.string();
    single.is_image = true;
    // Loading needs both flags, the overlay's and the card's. They are atomics and cannot be
    // copied, so the loops below go over pointers to them.
    const std::atomic<bool> alive{true};
    const std::atomic<bool> gone{false};

    // Shows first that this model yields resources while both flags are set; otherwise the empty
    // results below would prove nothing.
    EXPECT_FALSE(
        load_card_content_resources(alive, alive, shell_icons_, single, "").path_states.empty());
    for (const auto* overlay : {&alive, &gone}) {
        for (const auto* card : {&alive, &gone}) {
            // Leaves the three combinations in which at least one flag is false. Each must give
            // resources equal to a default-constructed object, without even a path state, and no
            // preview.
            if (overlay == &alive && card == &alive)
                continue;
            EXPECT_EQ(load_card_content_resources(*overlay, *card, shell_icons_, single, ""),
                      ContentResources{});
            EXPECT_FALSE(
                load_card_preview_picture(*overlay, *card, shell_icons_, picture.string(), ""));
        }
    }

    // The preview is decoded as a segment picture: its own size, the holder within 2048 x 56.
    const auto preview =
        load_card_preview_picture(alive, alive, shell_icons_, picture.string(), "");
    ASSERT_TRUE(preview.has_value());
    // The reported size is that of the source, 300 by 120, although the decoded picture is at most
    // 56 high. Layout size and pixel size must therefore not be used for one another.
    EXPECT_EQ(preview->width, 300);
    EXPECT_EQ(preview->height, 120);
    const auto decoded = uikit::decode_image(*preview->image);
    ASSERT_TRUE(decoded.has_value()) << decoded.error();
    EXPECT_LE((*decoded)->size().height, 56);
    // With both flags set, a file that does not exist also gives an empty optional, so that result
    // alone does not mean that the card is gone.
    EXPECT_FALSE(
        load_card_preview_picture(alive, alive, shell_icons_, (folder_ / "none.png").string(), ""));
}

}  // namespace
}  // namespace qm::icon_source_tests
