// The GIF copy's files on a real folder: names made of the content, the no-replace move, the
// modes of what is made, and what happens when another program or another copy got there first.
#include "core/clipboard/write/gif_file_export.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <latch>
#include <string>
#include <thread>
#include <vector>

#include "core/util/hash.h"
#include "core/util/image/gif_image.h"
#include "core/util/image/rgba_image.h"
#include "tests/support/scoped_ui_language.h"
#include "tests/support/temp_folder.h"

namespace qm {
namespace {

namespace fs = std::filesystem;
using test::read_test_file;
using test::write_test_file;

// A 1 x 1 GIF of two frames (black, then white) that loops for ever.
std::string animated_gif() {
    static constexpr char kBytes[] =
        "GIF89a\x01\x00\x01\x00\x80\x00\x00"  // screen, 2-colour table
        "\x00\x00\x00\xFF\xFF\xFF"            // black, white
        "\x21\xFF\x0BNETSCAPE2.0\x03\x01\x00\x00\x00"
        "\x21\xF9\x04\x00\x0A\x00\x00\x00"  // 100 ms
        "\x2C\x00\x00\x00\x00\x01\x00\x01\x00\x00"
        "\x02\x02\x44\x01\x00"  // index 0
        "\x21\xF9\x04\x00\x0A\x00\x00\x00"
        "\x2C\x00\x00\x00\x00\x01\x00\x01\x00\x00"
        "\x02\x02\x4C\x01\x00"  // index 1
        "\x3B";
    // The data contains NUL bytes, so the length has to be given; sizeof also counts the literal's
    // closing NUL, which is taken off.
    return std::string(kBytes, sizeof kBytes - 1);
}

std::string small_png() {
    // Two pixels of four bytes each, so the length of 8 has to match 2 x 1 x 4. Repeated calls
    // give the same picture, which lets a test export it again and expect the same file name.
    return png_from_rgba({2, 1, std::string("\x10\x20\x30\xFF\xFF\xEE\xDD\xFF", 8)}).value();
}

mode_t mode_of(const fs::path& path) {
    // Zeroed first, so a failed stat gives mode 0 after the recorded failure and not leftover
    // memory.
    struct stat entry {};
    EXPECT_EQ(::stat(path.c_str(), &entry), 0) << path;
    // Drops the file type bits and keeps the permissions with the set-id and sticky bits, so a
    // regular file compares as plain 0600.
    return entry.st_mode & 07777;
}

// The order of a directory listing is unspecified, so the tests compare the whole list only where
// one file is expected. A temporary file left behind would be in it too.
std::vector<std::string> names_in(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) {
        names.push_back(entry.path().filename().string());
    }
    return names;
}

class GifFileExportTest : public ::testing::Test {
protected:
    // Has to stay above folder, whose initialiser calls temp.path().
    test::TempFolder temp;
    // Two levels that do not exist yet, as on a fresh data root.
    fs::path folder = temp.path() / "Image" / "ClipboardExports";
};

TEST_F(GifFileExportTest, ThePictureIsWrittenOnceUnderTheNameOfItsGif) {
    const std::string png = small_png();
    const auto first = write_gif_export(png, folder);
    ASSERT_TRUE(first) << first.error();
    // The name is already taken by the same bytes, and that counts as success: the path of the
    // existing file comes back.
    const auto second = write_gif_export(png, folder);
    ASSERT_TRUE(second) << second.error();
    EXPECT_EQ(*first, *second);

    const std::string gif = read_test_file(*first);
    EXPECT_TRUE(gif.starts_with("GIF8"));
    EXPECT_EQ(gif, gif_from_image(png).value());
    // The hash is that of the GIF written, not of the PNG that came in, so the name can be checked
    // from the file alone.
    EXPECT_EQ(first->filename().string(), "copy-" + blake3_hex(gif) + ".gif");
    EXPECT_EQ(names_in(folder), std::vector<std::string>{first->filename().string()});
    // The user's data alone: the file 0600, the folders made for it 0700.
    EXPECT_EQ(mode_of(*first), 0600);
    EXPECT_EQ(mode_of(folder), 0700);
    // Both missing levels were made by the export, so the outer one needs the narrow mode as well.
    EXPECT_EQ(mode_of(folder.parent_path()), 0700);
}

TEST_F(GifFileExportTest, AGifKeepsEveryFrameByteForByte) {
    const std::string gif = animated_gif();
    const auto path = write_gif_export(gif, folder);
    ASSERT_TRUE(path) << path.error();
    // Equal bytes rule out a new encoding, which could lose the second frame or the loop.
    EXPECT_EQ(read_test_file(*path), gif);
    EXPECT_EQ(path->filename().string(), gif_export_file_name(gif));
}

TEST_F(GifFileExportTest, AFileEditedByAnotherProgramIsNeverReplaced) {
    const auto path = write_gif_export(small_png(), folder);
    ASSERT_TRUE(path) << path.error();
    // The name still belongs to the picture but the content no longer does, so the next export
    // finds its place taken by other bytes.
    write_test_file(*path, "GIF89a edited elsewhere");

    // The refusal is said in the UI language.
    const std::pair<UiLanguageCode, std::string_view> languages[] = {
        {UiLanguageCode::Chinese, "生成的 GIF 文件已被修改，未覆盖现有文件。"},
        {UiLanguageCode::English,
         "The GIF file made earlier was changed since; the file there was left as it is."},
    };
    for (const auto& [language, refusal] : languages) {
        // Lives for one turn of the loop, so the export below makes its refusal under that turn's
        // language.
        const test::ScopedProcessLanguage speaking(language);
        const auto again = write_gif_export(small_png(), folder);
        ASSERT_FALSE(again);
        EXPECT_EQ(again.error(), refusal);
    }
    EXPECT_EQ(read_test_file(*path), "GIF89a edited elsewhere");
    // The refused exports must also clear away whatever they wrote before they found the name
    // taken.
    EXPECT_EQ(names_in(folder).size(), 1u);
}

TEST_F(GifFileExportTest, ADeletedFolderIsMadeAgain) {
    ASSERT_TRUE(write_gif_export(small_png(), folder));
    fs::remove_all(folder);
    // The folder has to be made on demand in each export; remembering that it was made once would
    // fail here.
    const auto path = write_gif_export(small_png(), folder);
    ASSERT_TRUE(path) << path.error();
    EXPECT_TRUE(fs::is_regular_file(*path));
}

TEST_F(GifFileExportTest, TwoCopiesOfOnePictureAtOnceBothGetTheOneFile) {
    const std::string png = small_png();
    for (int round = 0; round < 20; ++round) {
        SCOPED_TRACE(round);
        // A new folder for each round, so the two threads race to create the folder as well as the
        // file.
        const fs::path exports = temp.path() / std::to_string(round);
        // Lets both threads go at the same moment, which makes an overlap likely; the twenty
        // rounds raise the chance of meeting it.
        std::latch start(2);
        // Each thread writes its own slot and the slots are read after the joins, so no lock is
        // needed.
        Expected<fs::path, std::string> results[2];
        std::vector<std::thread> copies;
        for (int i = 0; i < 2; ++i) {
            // i is copied, because a reference would see the loop variable change while the thread
            // runs.
            copies.emplace_back([&, i] {
                start.arrive_and_wait();
                results[i] = write_gif_export(png, exports);
            });
        }
        for (std::thread& copy : copies) {
            copy.join();
        }
        ASSERT_TRUE(results[0]) << results[0].error();
        ASSERT_TRUE(results[1]) << results[1].error();
        // The thread that comes second must accept the other's file as its own result and not
        // report it as a conflict.
        EXPECT_EQ(*results[0], *results[1]);
        // No temporary file of the loser is left behind.
        EXPECT_EQ(names_in(exports), std::vector<std::string>{results[0]->filename().string()});
    }
}

TEST_F(GifFileExportTest, WhatCannotBeExportedLeavesNothingBehind) {
    const auto unknown = write_gif_export("plain words", folder);
    ASSERT_FALSE(unknown);
    EXPECT_EQ(unknown.error(), kUnknownImageFormatText);
    // Data of an unknown format is refused before any folder is made.
    EXPECT_FALSE(fs::exists(folder));

    // The folder's place is taken by a file: the system's text.
    write_test_file(folder, "not a folder");
    const auto blocked = write_gif_export(small_png(), folder);
    ASSERT_FALSE(blocked);
    // Only the presence of a text is checked, as its wording comes from the system.
    EXPECT_FALSE(blocked.error().empty());
    EXPECT_EQ(read_test_file(folder), "not a folder");
}

TEST(MatchExistingGifExport, AnswersThePathOnlyForTheSameBytes) {
    test::TempFolder temp;
    const fs::path path = temp.path() / "copy-x.gif";
    // Without a file at the path there is nothing to match, and the answer is an error as well.
    EXPECT_FALSE(match_existing_gif_export(path, "GIF89a"));
    write_test_file(path, "GIF89a");
    EXPECT_EQ(match_existing_gif_export(path, "GIF89a"), path);
    // First one byte longer, then the same length with one byte changed: a comparison of sizes
    // alone would miss the second.
    EXPECT_EQ(match_existing_gif_export(path, "GIF89a!").error(), kGifExportModifiedText);
    EXPECT_EQ(match_existing_gif_export(path, "GIF87a").error(), kGifExportModifiedText);
}

TEST(GifFileExportService, ExportsThroughTheSameWriter) {
    test::TempFolder temp;
    const GifFileExport exporter;
    const auto path = exporter.export_gif_copy(temp.path(), animated_gif());
    ASSERT_TRUE(path) << path.error();
    // The folder passed in is used as it is, with no level added below it.
    EXPECT_EQ(*path, temp.path() / gif_export_file_name(animated_gif()));
}

}  // namespace
}  // namespace qm
