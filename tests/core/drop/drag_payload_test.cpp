#include "core/drop/payload/drag_payload.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "core/clipboard/cf_html/cf_html_document.h"
#include "core/clipboard/images/clipboard_formats.h"
#include "core/clipboard/write/item_payloads.h"
#include "core/util/image/image_format.h"
#include "platform/api/clipboard.h"
#include "tests/support/temp_folder.h"

namespace qm {
namespace {

ClipRecord record_of(ClipKind kind) {
    ClipRecord record;
    record.id = "id-" + std::to_string(static_cast<int>(kind));
    record.kind = kind;
    record.source_process_name = "editor";
    return record;
}

ClipRecord text_record(std::string text) {
    ClipRecord record = record_of(ClipKind::TextClipItem);
    record.body_text = std::move(text);
    return record;
}

ClipRecord html_record() {
    ClipRecord record = record_of(ClipKind::HtmlClipItem);
    record.body_text = "bold";
    record.html_data = "<b>bold</b>";
    return record;
}

ClipRecord messenger_record() {
    ClipRecord record = record_of(ClipKind::QQRichTextItem);
    record.body_text = "hello";
    record.html_data = "<i>hello</i>";
    record.qq_rich_text = "<QQRichEditFormat/>";
    return record;
}

// The conversions of a payload without the messenger and reflow machinery: the rich text is
// tagged with its target family.
DragPayloadOptions plain_options() {
    DragPayloadOptions options;
    options.conversions.rich_edit_for_target =
        [](std::string_view text, std::string_view,
           ImRichFamily family) -> Expected<std::string, std::string> {
        return std::string(family == ImRichFamily::Wechat ? "wechat:" : "qq:") + std::string(text);
    };
    options.conversions.standard_text =
        [](std::string_view text) -> Expected<std::string, std::string> {
        return "standard:" + std::string(text);
    };
    return options;
}

std::vector<std::string> mime_types(const std::vector<DragMimeFormat>& formats) {
    std::vector<std::string> types;
    for (const DragMimeFormat& format : formats) {
        types.push_back(format.mime_type);
    }
    return types;
}

const DragMimeFormat* find_format(const std::vector<DragMimeFormat>& formats,
                                  std::string_view mime) {
    for (const DragMimeFormat& format : formats) {
        if (format.mime_type == mime) {
            return &format;
        }
    }
    return nullptr;
}

// A valid 1x1 PNG.
std::string tiny_png() {
    static const unsigned char kBytes[] = {
        0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A, 0x00, 0x00, 0x00, 0x0D, 0x49, 0x48,
        0x44, 0x52, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x01, 0x08, 0x06, 0x00, 0x00,
        0x00, 0x1F, 0x15, 0xC4, 0x89, 0x00, 0x00, 0x00, 0x0D, 0x49, 0x44, 0x41, 0x54, 0x78,
        0x9C, 0x63, 0xF8, 0xCF, 0xC0, 0xF0, 0x1F, 0x00, 0x05, 0x00, 0x01, 0xFF, 0x89, 0x99,
        0x3D, 0x1D, 0x00, 0x00, 0x00, 0x00, 0x49, 0x45, 0x4E, 0x44, 0xAE, 0x42, 0x60, 0x82};
    return std::string(reinterpret_cast<const char*>(kBytes), sizeof kBytes);
}

void write_file(const std::filesystem::path& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary);
    out << bytes;
}

TEST(DragOutRequest, ReadsIdsKindAndToken) {
    const DragOutRequest request = read_drag_out_request(Json::parse(
        R"({"ids": ["  a  ", "", 5, "b"], "sourceKind": "history", "internalDragToken": "drag-1"})"));
    EXPECT_EQ(request.ids, (std::vector<std::string>{"a", "b"}));
    EXPECT_TRUE(request.history);
    EXPECT_EQ(request.internal_drag_token, "drag-1");

    // "History" is not "history": the ids are read as favorites; an empty token is none.
    const DragOutRequest other = read_drag_out_request(
        Json::parse(R"({"ids": "a", "sourceKind": "History", "internalDragToken": ""})"));
    EXPECT_TRUE(other.ids.empty());
    EXPECT_FALSE(other.history);
    EXPECT_FALSE(other.internal_drag_token);
    EXPECT_EQ(read_drag_out_request(Json::array()), DragOutRequest{});
}

// What one item of each kind offers a drop target, by MIME type in offering order.
TEST(DragPayload, FormatsOfOneItemOfEachKind) {
    test::TempFolder folder;
    const std::string png_path = (folder.path() / "shot & co.png").string();
    write_file(png_path, tiny_png());
    const std::string doc_path = (folder.path() / "report.txt").string();
    write_file(doc_path, "report");

    const ClipRecord html = html_record();
    const ClipRecord rich = messenger_record();
    ClipRecord link = record_of(ClipKind::LinkClipItem);
    link.title = "Example";
    link.body_text = "https://example.org/";
    ClipRecord image = record_of(ClipKind::ImageClipItem);
    image.image_path = png_path;
    ClipRecord files = record_of(ClipKind::FileClipItem);
    files.file_paths = {doc_path, (folder.path() / "gone.txt").string()};
    ClipRecord image_file = record_of(ClipKind::FileClipItem);
    image_file.file_paths = {png_path};
    ClipRecord steps = record_of(ClipKind::StepClipItem);
    steps.body_text = "[1]";

    const std::vector<std::string> text_types = {"text/plain;charset=utf-8", "UTF8_STRING",
                                                 "text/plain"};
    const auto with = [](std::vector<std::string> a, const std::vector<std::string>& b) {
        a.insert(a.end(), b.begin(), b.end());
        return a;
    };
    struct ItemCase {
        const char* name;
        ClipRecord record;
        std::optional<std::string> target;
        std::vector<std::string> expected;
    };
    const std::vector<ItemCase> cases{
        {"text", text_record("plain words"), std::nullopt, text_types},
        {"html", html, std::nullopt, with(text_types, {"text/html"})},
        {"rich text for QQ", rich, std::nullopt,
         with(text_types, {"text/html", "QQ_Unicode_RichEdit_Format"})},
        {"rich text for WeChat", rich, "WeChat.exe",
         with(text_types, {"text/html", "WeChat_RichEdit_Format"})},
        {"link", link, std::nullopt, text_types},
        {"image",
         image,
         std::nullopt,
         {"text/uri-list", "x-special/gnome-copied-files", "image/png"}},
        {"image for a messenger", image, "QQ.exe", {"QQ_Unicode_RichEdit_Format"}},
        {"image for the file manager",
         image,
         "explorer.exe",
         {"text/uri-list", "x-special/gnome-copied-files"}},
        {"files", files, std::nullopt, {"text/uri-list", "x-special/gnome-copied-files"}},
        {"one image file",
         image_file,
         std::nullopt,
         {"text/uri-list", "x-special/gnome-copied-files", "image/png"}},
        {"launcher steps", steps, std::nullopt, {"ulvoran-action-steps"}},
    };
    for (const ItemCase& c : cases) {
        DragPayloadOptions options = plain_options();
        options.target_process = c.target;
        const DragPayload payload = build_drag_payload({c.record}, options);
        EXPECT_EQ(mime_types(drag_mime_formats(payload)), c.expected) << c.name;
        EXPECT_TRUE(drag_payload_offers_anything(payload)) << c.name;
    }
}

// What a payload carries besides its text, named the same way for a drag and for a paste.
std::vector<std::string> extras_of(const DragPayload& payload) {
    std::vector<std::string> extras;
    if (payload.html) {
        extras.emplace_back("html");
    }
    if (payload.qq_rich_text) {
        extras.emplace_back("qq");
    }
    if (payload.wechat_rich_text) {
        extras.emplace_back("wechat");
    }
    if (!payload.file_paths.empty()) {
        extras.emplace_back("files");
    }
    if (payload.action_steps) {
        extras.emplace_back("steps");
    }
    return extras;
}

std::vector<std::string> extras_of(const EncodedClipboardPayload& payload) {
    std::vector<std::string> extras;
    const auto has = [&](std::string_view format) {
        return std::any_of(
            payload.entries.begin(), payload.entries.end(),
            [&](const platform::ClipboardEntry& entry) { return entry.format == format; });
    };
    if (has(platform::kHtmlFormat)) {
        extras.emplace_back("html");
    }
    if (has(kQqRichEditFormat)) {
        extras.emplace_back("qq");
    }
    if (has(kWeChatRichEditFormat)) {
        extras.emplace_back("wechat");
    }
    if (has(platform::kFileDropFormat)) {
        extras.emplace_back("files");
    }
    if (has(kActionStepsFormat)) {
        extras.emplace_back("steps");
    }
    return extras;
}

TEST(DragPayload, AnItemDraggedOffersWhatItsPasteWrites) {
    test::TempFolder folder;
    const std::string doc_path = (folder.path() / "report.txt").string();
    write_file(doc_path, "report");
    const std::string other_path = (folder.path() / "notes.txt").string();
    write_file(other_path, "notes");

    const ClipRecord html = html_record();
    const ClipRecord rich = messenger_record();
    ClipRecord files = record_of(ClipKind::FileClipItem);
    files.file_paths = {doc_path, other_path};
    ClipRecord steps = record_of(ClipKind::StepClipItem);
    steps.body_text = "[1]";
    ClipRecord link = record_of(ClipKind::LinkClipItem);
    link.body_text = "https://example.org/";

    struct ItemCase {
        const char* name;
        ClipRecord record;
        std::string target;
        bool text_only = false;
    };
    const std::vector<ItemCase> cases{
        {"html", html, ""},
        {"html as text", html, "", true},
        {"rich text for QQ", rich, "QQ.exe"},
        {"rich text for WeChat", rich, "WeChat.exe"},
        {"rich text as text", rich, "WeChat.exe", true},
        {"files", files, ""},
        {"launcher steps", steps, ""},
        {"link", link, ""},
    };
    for (const ItemCase& c : cases) {
        DragPayloadOptions drag = plain_options();
        drag.target_process = c.target;
        drag.text_only = c.text_only;
        ItemPayloadContext paste;
        paste.target_process = c.target;
        paste.conversions = drag.conversions;
        PasteTextOptions text;
        text.plain_text = c.text_only;
        const auto written = build_item_clipboard_payload(c.record, text, paste);
        ASSERT_TRUE(written.has_value()) << c.name << ": " << written.error();
        EXPECT_EQ(extras_of(build_drag_payload({c.record}, drag)), extras_of(*written)) << c.name;
    }
}

TEST(DragPayload, BytesOfTheFormats) {
    test::TempFolder folder;
    const std::string png_path = (folder.path() / "shot & co.png").string();
    write_file(png_path, tiny_png());

    ClipRecord html = record_of(ClipKind::HtmlClipItem);
    html.body_text = "bold é";
    html.html_data = "<b>bold é</b>";
    DragPayloadOptions options = plain_options();
    const auto html_formats = drag_mime_formats(build_drag_payload({html}, options));
    // Text is UTF-8 without terminator; the HTML is the stored fragment without any header.
    EXPECT_EQ(find_format(html_formats, "UTF8_STRING")->bytes, "bold é");
    EXPECT_EQ(find_format(html_formats, "text/html")->bytes, "<b>bold é</b>");

    ClipRecord image = record_of(ClipKind::ImageClipItem);
    image.image_path = png_path;
    const auto image_formats = drag_mime_formats(build_drag_payload({image}, options));
    const std::string uri = "file://" + folder.path().string() + "/shot%20%26%20co.png";
    EXPECT_EQ(find_format(image_formats, "text/uri-list")->bytes, uri + "\r\n");
    EXPECT_EQ(find_format(image_formats, "x-special/gnome-copied-files")->bytes, "copy\n" + uri);
    EXPECT_EQ(find_format(image_formats, "image/png")->bytes, tiny_png());

    // A messenger target gets the image element naming the file, its path escaped.
    options.target_process = "qq";
    const auto element = drag_mime_formats(build_drag_payload({image}, options));
    ASSERT_EQ(element.size(), 1u);
    EXPECT_EQ(element.front().bytes,
              "<QQRichEditFormat><Info version=\"1001\"></Info><EditElement type=\"1\" "
              "filepath=\"" +
                  folder.path().string() +
                  "/shot &amp; co.png\"></EditElement></QQRichEditFormat>" + std::string(1, '\0'));

    ClipRecord steps = record_of(ClipKind::StepClipItem);
    steps.body_text = "ab";
    EXPECT_EQ(drag_mime_formats(build_drag_payload({steps}, plain_options())).front().bytes,
              std::string("a\0b\0\0\0", 6));

    ClipRecord link = record_of(ClipKind::LinkClipItem);
    link.title = "Example";
    link.body_text = "https://example.org/";
    EXPECT_EQ(build_drag_payload({link}, plain_options()).plain_text,
              "Example\nhttps://example.org/");
}

TEST(DragPayload, PasteSettingsShapeTheText) {
    ClipRecord html = record_of(ClipKind::HtmlClipItem);
    html.body_text = "words";
    html.html_data = "<p>words</p>";
    DragPayloadOptions options = plain_options();
    options.text_only = true;
    options.standard_paste = true;
    options.paste_with_new_line = true;
    const DragPayload payload = build_drag_payload({html}, options);
    EXPECT_EQ(payload.plain_text, "standard:words\n");
    EXPECT_FALSE(payload.html);
    EXPECT_EQ(mime_types(drag_mime_formats(payload)),
              (std::vector<std::string>{"text/plain;charset=utf-8", "UTF8_STRING", "text/plain"}));
}

TEST(DragPayload, SeveralItemsTravelAsMergedTextAndFiles) {
    test::TempFolder folder;
    const std::string png_path = (folder.path() / "a.png").string();
    write_file(png_path, tiny_png());
    ClipRecord image = record_of(ClipKind::ImageClipItem);
    image.image_path = png_path;
    const std::vector<ClipRecord> records = {text_record("one"), text_record("two"), image};

    const DragPayload merged = build_drag_payload(records, plain_options());
    EXPECT_EQ(merged.plain_text, "one\ntwo");
    EXPECT_EQ(merged.file_paths, (std::vector<std::string>{png_path}));
    EXPECT_FALSE(merged.image_png);

    // With a token, mixed kinds keep only the token.
    DragPayload with_token = merged;
    attach_internal_drag_token(with_token, records, records.size(), "drag-x");
    EXPECT_EQ(mime_types(drag_mime_formats(with_token)),
              (std::vector<std::string>{"application/x-stowlark-internal-drag-v1"}));
    EXPECT_EQ(drag_mime_formats(with_token).front().bytes, "drag-x");

    // Text-like items together keep their formats beside the token.
    const std::vector<ClipRecord> texts = {text_record("one"), text_record("two")};
    DragPayload text_payload = build_drag_payload(texts, plain_options());
    attach_internal_drag_token(text_payload, texts, texts.size(), "drag-y");
    EXPECT_EQ(text_payload.plain_text, "one\ntwo");
    EXPECT_EQ(text_payload.internal_drag_token, "drag-y");

    // An id that gave no record leaves only the token.
    DragPayload short_payload = build_drag_payload({texts.front()}, plain_options());
    attach_internal_drag_token(short_payload, {texts.front()}, 2, "drag-z");
    EXPECT_TRUE(short_payload.plain_text.empty());
    EXPECT_EQ(short_payload.internal_drag_token, "drag-z");

    // No record and a token: the token alone.
    DragPayload token_only = build_drag_payload({}, plain_options());
    EXPECT_FALSE(drag_payload_offers_anything(token_only));
    attach_internal_drag_token(token_only, {}, 0, "drag-0");
    EXPECT_EQ(mime_types(drag_mime_formats(token_only)),
              (std::vector<std::string>{"application/x-stowlark-internal-drag-v1"}));
}

TEST(DragPayload, MissingFilesAreNamed) {
    test::TempFolder folder;
    const std::string gone = (folder.path() / "gone.png").string();
    ClipRecord image = record_of(ClipKind::ImageClipItem);
    image.image_path = gone;
    const DragPayload payload = build_drag_payload({image}, plain_options());
    // The file is listed (it would go as a bitmap and a file), so the drag is refused.
    ASSERT_EQ(payload.file_paths, (std::vector<std::string>{gone}));
    EXPECT_EQ(check_dragged_files_exist(payload).error(), "Dragged file no longer exists: " + gone);

    // As a messenger element, the file list stays empty and nothing is checked.
    DragPayloadOptions messenger = plain_options();
    messenger.target_process = "WeChat.exe";
    const DragPayload element = build_drag_payload({image}, messenger);
    EXPECT_TRUE(element.file_paths.empty());
    EXPECT_TRUE(check_dragged_files_exist(element).has_value());

    // A file item drags the files that are still there.
    const std::string kept = (folder.path() / "kept.txt").string();
    write_file(kept, "x");
    ClipRecord files = record_of(ClipKind::FileClipItem);
    files.file_paths = {gone, kept};
    const DragPayload listed = build_drag_payload({files}, plain_options());
    EXPECT_EQ(listed.file_paths, (std::vector<std::string>{kept}));
    EXPECT_TRUE(check_dragged_files_exist(listed).has_value());
}

TEST(DragPayload, HtmlForDropTargets) {
    // A stored fragment's document gives the fragment back; a whole page stays whole; a
    // document with its own markers keeps them.
    EXPECT_EQ(html_for_drop_targets(build_cf_html("<b>x</b>", "https://a.example/")), "<b>x</b>");
    const std::string page = "<html><body><p>y</p></body></html>";
    EXPECT_EQ(html_for_drop_targets(build_cf_html(page, std::nullopt)).find("<p>y</p>") !=
                  std::string::npos,
              true);
    EXPECT_EQ(html_for_drop_targets("<p>not a document</p>"), "<p>not a document</p>");
    std::string with_nul = build_cf_html("<i>z</i>", std::nullopt);
    with_nul.push_back('\0');
    EXPECT_EQ(html_for_drop_targets(with_nul), "<i>z</i>");
}

TEST(DragPayload, ResultObjects) {
    EXPECT_EQ(drag_out_result(false, std::nullopt).dump(), R"({"ok":true,"started":false})");
    EXPECT_EQ(drag_out_result(true, 2).dump(), R"({"ok":true,"started":true,"count":2})");
}

}  // namespace
}  // namespace qm
