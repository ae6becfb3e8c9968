/*
 * Copies stored clips to a simulated clipboard, as they are or as a GIF file, and compares what
 * the clipboard then offers format by format and byte by byte. Each test starts with another
 * program's text on the clipboard; a successful copy must replace it and a refused one must leave
 * it, which the sequence number also shows. The GIF tests first install an export service: a fake
 * that records the folders it is asked for, or the program's own export, which writes real files
 * into the fixture's image folder.
 */
#include "bridge/copy_methods.h"

#include <pthread.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/clipboard/write/clipboard_dispatcher.h"
#include "core/clipboard/write/gif_export.h"
#include "core/clipboard/write/gif_file_export.h"
#include "core/clipboard/write/item_payloads.h"
#include "core/util/image/gif_image.h"
#include "core/util/image/rgba_image.h"
#include "platform/api/clipboard.h"
#include "tests/core/clipboard/write/write_test_helpers.h"
#include "tests/core/history/service/clip_item_test_host.h"

namespace qm {
namespace {

using platform::ClipboardEntry;
using test::file_drop_of;
using test::wide_nul;

constexpr platform::ProcessId kOtherProgram = 4242;

// Writes the image bytes as they are into "copy-<n>.gif" in the folder; or fails with `refusal`.
class FakeGifExport final : public GifExport {
public:
    std::optional<std::string> refusal;
    // Mutable because the export method is const. It gets one entry per call, refused calls
    // included, and its size numbers the files, so the first export is copy-1.gif.
    mutable std::vector<std::filesystem::path> folders;

    Expected<std::filesystem::path, std::string> export_gif_copy(
        const std::filesystem::path& folder, std::string_view image_bytes) const override {
        // Recorded before the refusal is looked at, so an empty list proves that the export was
        // never called.
        folders.push_back(folder);
        if (refusal) {
            return std::unexpected(*refusal);
        }
        std::filesystem::create_directories(folder);
        const auto path = folder / ("copy-" + std::to_string(folders.size()) + ".gif");
        // The stream is a temporary: it is closed at the end of this statement, so the file is
        // complete before its path is returned.
        std::ofstream(path, std::ios::binary) << image_bytes;
        return path;
    }
};

class CopyMethods : public ::testing::Test {
protected:
    // Starting from known foreign content lets a failed copy be told from one that cleared the
    // clipboard, which an empty start would hide.
    CopyMethods() {
        // What another program copied before the test.
        clipboard().copy_from(kOtherProgram, {{"CF_UNICODETEXT", wide_nul("before")}});
    }

    platform::SimClipboard& clipboard() { return fixture_.desktop.clipboard(); }

    // Builds a record but stores nothing, despite the name: a test fills in its members and then
    // passes it to store().
    static ClipRecord add(std::string id, ClipKind kind) {
        return test::test_clip(std::move(id), kind);
    }
    void store(const ClipRecord& record) { fixture_.insert(record); }

    // Writes into the fixture's own folder and not the Image folder, which the test of refused GIF
    // copies relies on.
    std::string make_file(const std::string& name, const std::string& bytes) {
        const auto path = fixture_.folder / name;
        std::ofstream(path, std::ios::binary) << bytes;
        return path.string();
    }

    // A file in the data folder's Image folder, where image items keep their pictures.
    std::string make_image_file(const std::string& name, const std::string& bytes) {
        // An ofstream does not create missing folders and would fail without a word, so the folder
        // is made first; an existing one is no error.
        std::filesystem::create_directories(host_.layout->images);
        const auto path = host_.layout->images / name;
        std::ofstream(path, std::ios::binary) << bytes;
        return path.string();
    }

    // Every format on the clipboard with its bytes, in the order offered.
    std::vector<ClipboardEntry> clipboard_content() {
        // A failed listing is recorded as a test failure and read as no formats, because ASSERT
        // cannot be used in a function that returns a value. A format that is listed but has no
        // data is kept with empty bytes.
        std::vector<ClipboardEntry> content;
        const auto formats = clipboard().available_formats();
        EXPECT_TRUE(formats.has_value());
        for (const std::string& format : formats.value_or(std::vector<std::string>{})) {
            content.push_back({format, clipboard().read_format(format).value().value_or("")});
        }
        return content;
    }

    std::int64_t usage_rows() {
        // The store's lock is held by a temporary that lives until the query has returned, so the
        // handle is used under the lock.
        const auto rows =
            test::query_rows(fixture_.store->lock()->handle(), "SELECT COUNT(*) FROM usage_info");
        return rows.empty() ? -1 : std::stoll(rows.front());
    }

    test::ClipItemTestHost fixture_;
    HostCore& host_ = fixture_.core;
};

TEST_F(CopyMethods, OneItemGoesOutInAllItsFormatsWithTheSettingsSwitches) {
    ClipRecord html = add("h", ClipKind::HtmlClipItem);
    html.body_text = "bold";
    html.html_data = "Version:0.9\r\nStartHTML:-1\r\n<b>bold</b>";
    store(html);
    const ClipboardEntry text{"CF_UNICODETEXT", wide_nul("bold")};
    const ClipboardEntry cf_html{"HTML Format", test::with_nul(*html.html_data)};

    struct Case {
        const char* name;
        bool plain_text;
        std::vector<ClipboardEntry> expected;
    };
    // The same clip is copied twice over one clipboard. The second run expects the text alone, so
    // it also shows that a copy replaces all earlier formats: the HTML of the first run must be
    // gone.
    for (const Case& c : {Case{"all formats", false, {text, cf_html}},
                          Case{"plain text by default", true, {text}}}) {
        host_.state->lock()->clip_config.plain_text_paste_by_default = c.plain_text;
        const auto copied = copy_clip_items(host_, Json{{"ids", {"h"}}});
        ASSERT_TRUE(copied.has_value()) << c.name << ": " << copied.error().message;
        EXPECT_EQ(*copied, (Json{{"ok", true}})) << c.name;
        EXPECT_EQ(clipboard_content(), c.expected) << c.name;
        // Before the first copy the clipboard belonged to the other program; now it must be marked
        // as this program's own.
        EXPECT_EQ(clipboard().owner()->own, true) << c.name;
    }
}

TEST_F(CopyMethods, SeveralItemsGoOutAsTheirMergedTextAndFiles) {
    const std::string file = make_file("notes.txt", "notes");
    ClipRecord one = add("a", ClipKind::TextClipItem);
    one.body_text = "first";
    ClipRecord files = add("f", ClipKind::FileClipItem);
    files.file_paths = {file};
    ClipRecord two = add("b", ClipKind::TextClipItem);
    two.body_text = "second";
    for (const ClipRecord& record : {one, files, two}) {
        store(record);
    }

    // The texts are joined with a line break in request order, the file clip adds its path to the
    // file drop and nothing to the text, and the unknown id is skipped because other ids were
    // found.
    ASSERT_TRUE(copy_clip_items(host_, Json{{"ids", {"a", "missing", "f", "b"}}}).has_value());
    EXPECT_EQ(clipboard_content(),
              (std::vector<ClipboardEntry>{{"CF_UNICODETEXT", wide_nul("first\nsecond")},
                                           {"CF_HDROP", file_drop_of({file})}}));
}

TEST_F(CopyMethods, NothingToCopyFailsAndLeavesTheClipboardAlone) {
    // Content alone would miss a rewrite of the same text, so the sequence number is compared as
    // well.
    const std::uint32_t sequence = clipboard().sequence_number();

    struct Case {
        const char* name;
        Json params;
        OperationError error;
    };
    const OperationError failed = OperationError::failed("Operation failed.");
    // Unknown ids are a well-formed request that finds nothing, so they get the general failure.
    // Null params and a list without a usable id (a blank and a number) are invalid params, each
    // with its own text.
    for (const Case& c : {
             Case{"unknown id", Json{{"ids", {"missing"}}}, failed},
             Case{"two unknown ids", Json{{"ids", {"x", "y"}}}, failed},
             Case{"null params", Json(nullptr),
                  OperationError::invalid_params("Request body is required.")},
             Case{"blank ids", Json{{"ids", {" ", 3}}},
                  OperationError::invalid_params("ids is empty.")},
         }) {
        const auto copied = copy_clip_items(host_, c.params);
        ASSERT_FALSE(copied.has_value()) << c.name;
        EXPECT_EQ(copied.error(), c.error) << c.name;
    }
    EXPECT_EQ(clipboard().sequence_number(), sequence);
    EXPECT_EQ(clipboard_content(),
              (std::vector<ClipboardEntry>{{"CF_UNICODETEXT", wide_nul("before")}}));
}

TEST_F(CopyMethods, ACopyCountsNoUseAndQueuesNoEvent) {
    ClipRecord one = add("a", ClipKind::TextClipItem);
    one.body_text = "first";
    store(one);
    (void)fixture_.take_events();
    // The rows are compared before and after, so the test does not depend on what storing the clip
    // may have counted.
    const std::int64_t before = usage_rows();

    ASSERT_TRUE(copy_clip_items(host_, Json{{"ids", {"a"}}}).has_value());
    EXPECT_EQ(usage_rows(), before);
    EXPECT_TRUE(fixture_.take_events().empty());
    // The whole record is compared, so a copy that touched update_time would fail here too.
    EXPECT_EQ(fixture_.read("a"), one);
}

TEST_F(CopyMethods, TheWriteRunsOnTheInstalledClipboardWriteThread) {
    ClipRecord one = add("a", ClipKind::TextClipItem);
    one.body_text = "first";
    store(one);
    auto dispatcher = start_clipboard_dispatcher();
    ASSERT_TRUE(dispatcher.has_value());
    // From here clipboard writes go through the dispatcher's thread. The listener below notes the
    // name of the thread it is called on, which shows where the write ran.
    install_clipboard_writer(*host_.services->clipboard_write_thread, *dispatcher);
    std::string writer_thread;
    auto subscription = clipboard().subscribe([&](std::uint32_t) {
        // Linux thread names hold at most 15 characters and a NUL, hence 16 bytes. The name
        // expected below fills all 15.
        char name[16] = {};
        pthread_getname_np(pthread_self(), name, sizeof name);
        writer_thread = name;
    });

    ASSERT_TRUE(copy_clip_items(host_, Json{{"ids", {"a"}}}).has_value());
    // Ends the listener, which refers to writer_thread on this stack, before the name is compared
    // and the dispatcher is stopped.
    subscription.reset();
    EXPECT_EQ(writer_thread, "stowlark-clipbo");

    // A stopped thread refuses the write: the copy fails and nothing is written.
    stop_clipboard_dispatcher(**dispatcher);
    const std::uint32_t sequence = clipboard().sequence_number();
    EXPECT_EQ(copy_clip_items(host_, Json{{"ids", {"a"}}}).error(),
              OperationError::failed("Operation failed."));
    EXPECT_EQ(clipboard().sequence_number(), sequence);
}

TEST_F(CopyMethods, GifCopyRefusesItemsThatAreNotImagesBeforeAnyExport) {
    auto gif = std::make_shared<FakeGifExport>();
    test::replace_service(host_, &HostServices::gif_export, gif);
    ClipRecord text = add("t", ClipKind::TextClipItem);
    text.body_text = "words";
    store(text);
    ClipRecord no_file = add("n", ClipKind::ImageClipItem);
    // A path of blanks counts as no file.
    no_file.image_path = "  ";
    store(no_file);
    ClipRecord elsewhere = add("e", ClipKind::ImageClipItem);
    // The file exists and starts with the PNG signature, so its place outside the image folders is
    // what gets it refused.
    elsewhere.image_path = make_file("elsewhere.png", "\x89PNG\r\n\x1A\nnot ours");
    store(elsewhere);
    const std::uint32_t sequence = clipboard().sequence_number();

    struct Case {
        const char* name;
        Json params;
        OperationError error;
    };
    for (const Case& c : {
             // Refusals of what the request names, reported as the client's (BAD_REQUEST).
             Case{"text item", Json{{"id", "t"}}, OperationError::invalid_params("Not an image.")},
             Case{"image without a file", Json{{"itemId", "n"}},
                  OperationError::invalid_params("Not an image.")},
             Case{"image file outside the image folders", Json{{"id", "e"}},
                  OperationError::invalid_params("Not an image.")},
             Case{"unknown item", Json{{"id", "missing"}},
                  OperationError::not_found("Item not found.")},
             Case{"no id", Json::object(), OperationError::invalid_params("endId is required.")},
         }) {
        const auto copied = copy_clip_item_as_gif(host_, c.params);
        ASSERT_FALSE(copied.has_value()) << c.name;
        EXPECT_EQ(copied.error(), c.error) << c.name;
    }
    // No export was asked for in any of the cases, so a refused request leaves no file behind.
    EXPECT_TRUE(gif->folders.empty());
    EXPECT_EQ(clipboard().sequence_number(), sequence);
}

TEST_F(CopyMethods, GifCopyPutsTheExportedFileOnTheClipboard) {
    auto gif = std::make_shared<FakeGifExport>();
    test::replace_service(host_, &HostServices::gif_export, gif);
    ClipRecord image = add("i", ClipKind::ImageClipItem);
    // The bytes after the signature are no real picture; that is enough here because the fake
    // export copies them without decoding.
    image.image_path = make_image_file("shot.png", "\x89PNG\r\n\x1A\nshot");
    store(image);

    const auto copied = copy_clip_item_as_gif(host_, Json{{"endId", "i"}});
    ASSERT_TRUE(copied.has_value()) << copied.error().message;
    const std::filesystem::path folder = host_.layout->images / "ClipboardExports";
    ASSERT_EQ(gif->folders, std::vector<std::filesystem::path>{folder});
    const std::string exported = (folder / "copy-1.gif").string();
    // The clipboard gets the exported file twice, as a file drop and as a messenger element naming
    // the same path, and no other format. This is the fake's first call, so the file is
    // copy-1.gif.
    EXPECT_EQ(clipboard_content(),
              (std::vector<ClipboardEntry>{{"CF_HDROP", file_drop_of({exported})},
                                           {"QQ_Unicode_RichEdit_Format",
                                            test::with_nul(messenger_image_element(exported))}}));
}

TEST_F(CopyMethods, GifCopyFailuresKeepTheirOwnText) {
    ClipRecord image = add("i", ClipKind::ImageClipItem);
    image.image_path = make_image_file("shot.png", "\x89PNG\r\n\x1A\nshot");
    store(image);
    ClipRecord gone = add("g", ClipKind::ImageClipItem);
    gone.image_path = (fixture_.folder / "gone.png").string();
    store(gone);
    const std::uint32_t sequence = clipboard().sequence_number();

    // Without a GIF export in the process.
    EXPECT_EQ(copy_clip_item_as_gif(host_, Json{{"id", "i"}}).error(),
              OperationError::failed("export_gif_copy is not available in this process."));

    // The check above needs the host as it starts, with no GIF export, so the fake is installed
    // only now. Its refusal must reach the caller word for word, not as the general failure.
    auto gif = std::make_shared<FakeGifExport>();
    test::replace_service(host_, &HostServices::gif_export, gif);
    gif->refusal = "生成的 GIF 文件已被修改，未覆盖现有文件。";
    EXPECT_EQ(copy_clip_item_as_gif(host_, Json{{"id", "i"}}).error(),
              OperationError::failed(*gif->refusal));

    // The image file itself is gone: the reading error, not "Operation failed.".
    const auto unreadable = copy_clip_item_as_gif(host_, Json{{"id", "g"}});
    ASSERT_FALSE(unreadable.has_value());
    EXPECT_NE(unreadable.error().message, "Operation failed.");
    EXPECT_FALSE(unreadable.error().message.empty());
    EXPECT_EQ(clipboard().sequence_number(), sequence);
}

TEST_F(CopyMethods, GifCopyWithTheProgramsExportWritesOneGifPerPicture) {
    test::replace_service(host_, &HostServices::gif_export,
                          std::make_shared<const GifFileExport>());
    // The program's export decodes the picture, so this one must be a valid PNG: 2 by 1 pixels of
    // four bytes each, 8 bytes in all.
    const std::string png =
        png_from_rgba({2, 1, std::string("\x10\x20\x30\xFF\xFF\xEE\xDD\xFF", 8)}).value();
    ClipRecord image = add("i", ClipKind::ImageClipItem);
    image.image_path = make_image_file("shot.png", png);
    store(image);
    const std::filesystem::path folder = host_.layout->images / "ClipboardExports";
    // The expected name is computed from the bytes of the GIF, so the same picture always leads to
    // the same file.
    const std::filesystem::path file = folder / gif_export_file_name(gif_from_image(png).value());

    // The second round must find the file of the first and offer it again: the folder still holds
    // one entry and the path on the clipboard is unchanged.
    for (int copy = 0; copy < 2; ++copy) {
        SCOPED_TRACE(copy);
        const auto copied = copy_clip_item_as_gif(host_, Json{{"id", "i"}});
        ASSERT_TRUE(copied.has_value()) << copied.error().message;
        EXPECT_EQ(clipboard_content().front(), (ClipboardEntry{"CF_HDROP", file_drop_of({file})}));
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder),
                                std::filesystem::directory_iterator()),
                  1);
    }
    std::ifstream in(file, std::ios::binary);
    // The parentheses around the first iterator keep this from being parsed as a function
    // declaration; the empty braces are the end iterator.
    const std::string gif((std::istreambuf_iterator<char>(in)), {});
    // GIF87a and GIF89a both start with these four characters.
    EXPECT_TRUE(gif.starts_with("GIF8"));

    // Another program changed the file: it stays as it is and the copy says so.
    std::ofstream(file, std::ios::binary | std::ios::trunc) << "GIF89a edited";
    // Taken after the two successful copies, so it shows that the refused third one wrote nothing.
    // The edited file still has a GIF header, so the change is only noticed by comparing more than
    // the header.
    const std::uint32_t sequence = clipboard().sequence_number();
    EXPECT_EQ(copy_clip_item_as_gif(host_, Json{{"id", "i"}}).error(),
              OperationError::failed(std::string(kGifExportModifiedText.shown())));
    EXPECT_EQ(clipboard().sequence_number(), sequence);
}

}  // namespace
}  // namespace qm
