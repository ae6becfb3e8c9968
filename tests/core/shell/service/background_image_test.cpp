/*
 * Checks how a background picture is copied into the WindowBackground folder of the data root and
 * how it is read back for a window. Staging names the copy by the SHA-256 digest of its bytes,
 * whether they come from memory or from a file, but a file already in that folder keeps its own
 * name. The host operations wrap the result in a reply with a path and a cancelled flag. The
 * snapshot tests set the window's own and the global picture, then ask for the chosen one within a
 * byte budget.
 */
#include "core/shell/service/background_image.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "core/host/host_core.h"
#include "core/util/hash.h"
#include "tests/core/shell/service/files_test_host.h"

namespace qm {
namespace {

// The PNG signature followed by plain text, so no decoder could show it. That is enough here,
// because staging goes by the type it is told: a later test stages these same bytes as .jpg.
const std::string kPngBytes = std::string("\x89PNG\r\n\x1a\n", 8) + "picture";

// Only builds the path and does not create the folder, which lets tests check that a refused
// picture leaves no folder behind.
std::filesystem::path staging_folder(const std::filesystem::path& root) {
    return root / "WindowBackground";
}

TEST(NormalizePathForCompare, FoldsWindowsPathsOnly) {
    // For a path with a drive letter, slashes become backslashes, separators at the end go and
    // letters are lowered. Only ASCII letters fold, so the Ä in the next check stays.
    EXPECT_EQ(normalize_path_for_compare("C:/Data/WindowBackground//"),
              "c:\\data\\windowbackground");
    EXPECT_EQ(normalize_path_for_compare("D:\\Ä\\X"), "d:\\Ä\\x");
    // A path that starts with a slash keeps its letter case, since Linux tells such names apart;
    // only the slash at the end is dropped.
    EXPECT_EQ(normalize_path_for_compare("/home/Me/WindowBackground/"),
              "/home/Me/WindowBackground");
}

TEST(IsInBackgroundFolder, MatchesTheFolderAndBelowButNotSiblings) {
    EXPECT_TRUE(is_in_background_folder("C:\\Root", "c:/root/windowbackground/a.png"));
    EXPECT_TRUE(is_in_background_folder("C:\\Root", "C:\\Root\\WindowBackground\\"));
    // A plain prefix comparison would accept this sibling. A match has to end at a separator or at
    // the end of the path.
    EXPECT_FALSE(is_in_background_folder("C:\\Root", "C:\\Root\\WindowBackground2\\a.png"));

    test::TempFolder folder;
    // The temporary folder may itself be reached through a link, so its real path is taken and the
    // results depend only on what follows it.
    const auto root = std::filesystem::canonical(folder.path());
    // With sub present, sub/../x.png leads back into the folder whether the dots are resolved on
    // disk or in the text. The file x.png itself is not needed.
    std::filesystem::create_directories(staging_folder(root) / "sub");
    EXPECT_TRUE(is_in_background_folder(root, (staging_folder(root) / "sub/../x.png").string()));
    EXPECT_TRUE(is_in_background_folder(root, staging_folder(root).string() + "/"));
    EXPECT_FALSE(is_in_background_folder(root, (root / "WindowBackground2/x.png").string()));
    // Unlike the drive-letter paths above, letter case counts here, so this is another folder.
    EXPECT_FALSE(is_in_background_folder(root, (root / "windowbackground/x.png").string()));
}

TEST(StageBackgroundImageBytes, NamesTheFileByDigestAndNeverRewritesIt) {
    test::TempFolder folder;
    // The type is given as PNG here and as .pNg below; the dot and the letter case must make no
    // difference to the file's name.
    const auto staged = stage_background_image_bytes(folder.path(), kPngBytes, "PNG");
    ASSERT_TRUE(staged.has_value()) << staged.error();
    const auto expected = staging_folder(folder.path()) / (sha256_hex(kPngBytes) + ".png");
    EXPECT_EQ(*staged, expected.string());
    EXPECT_EQ(test::read_test_file(expected), kPngBytes);

    // A file of that name holds these bytes already: it is left as it is.
    test::write_test_file(expected, "marker");
    const auto again = stage_background_image_bytes(folder.path(), kPngBytes, ".pNg");
    ASSERT_TRUE(again.has_value());
    EXPECT_EQ(*again, expected.string());
    // Had the second call written the file, the marker would be gone and the picture's bytes would
    // be back.
    EXPECT_EQ(test::read_test_file(expected), "marker");
}

TEST(StageBackgroundImageBytes, RefusesEmptyBytesAndUnknownTypes) {
    test::TempFolder folder;
    // The type is a good one here, so the refusal can only come from the empty bytes.
    EXPECT_EQ(stage_background_image_bytes(folder.path(), "", "png").error(),
              "Failed to stage background image.");
    // The suffix becomes part of a file name, so what is not a known type is refused; ../png would
    // otherwise bring a path separator into the name.
    for (const char* suffix : {"", ".", "txt", ".png.exe", "../png"}) {
        EXPECT_EQ(stage_background_image_bytes(folder.path(), kPngBytes, suffix).error(),
                  "Unsupported image type.")
            << suffix;
    }
    EXPECT_FALSE(std::filesystem::exists(staging_folder(folder.path())));
}

TEST(StageBackgroundImageBytes, ReportsTheFileSystemError) {
    test::TempFolder folder;
    // A plain file stands where the data root should be, so no folder can be made below it.
    test::write_test_file(folder / "root", "a file, not a folder");
    const auto staged = stage_background_image_bytes(folder / "root", kPngBytes, "png");
    ASSERT_FALSE(staged.has_value());
    EXPECT_NE(staged.error().find("os error"), std::string::npos) << staged.error();
}

TEST(StageBackgroundImageBytes, FailedCheckAfterWritingKeepsTheFile) {
    test::TempFolder folder;
    int calls = 0;
    // Returning a text stops the staging with that error, and nullopt lets it go on. The count
    // relies on the check being run five times, so adding or removing one inside the staging
    // changes which moment this test covers.
    const StagingCheck fail_after_write = [&]() -> std::optional<std::string> {
        // First, before the folder, before the metadata, before writing, after writing.
        return ++calls == 5 ? std::optional<std::string>("stale") : std::nullopt;
    };
    const auto staged =
        stage_background_image_bytes(folder.path(), kPngBytes, "png", fail_after_write);
    ASSERT_FALSE(staged.has_value());
    EXPECT_EQ(staged.error(), "stale");
    // The written file may stay: its name follows from its content, so a later staging of the same
    // picture finds it and uses it again.
    EXPECT_TRUE(
        std::filesystem::exists(staging_folder(folder.path()) / (sha256_hex(kPngBytes) + ".png")));

    // The bytes are empty as well, which alone would give another message. Getting "gone" shows
    // that the check is asked before the bytes are judged.
    const StagingCheck fail_at_once = [] { return std::optional<std::string>("gone"); };
    EXPECT_EQ(stage_background_image_bytes(folder.path(), "", "png", fail_at_once).error(), "gone");
}

TEST(StageBackgroundImageFile, CopiesAnImageUnderItsLowerCaseExtension) {
    test::TempFolder folder;
    // Not created beforehand, so staging has to make the data root along with the folder inside
    // it.
    const auto root = folder / "data";
    test::write_test_file(folder / "pictures/Shot.PNG", kPngBytes);
    const auto staged = stage_background_image_file(root, (folder / "pictures/Shot.PNG").string());
    ASSERT_TRUE(staged.has_value()) << staged.error();
    // Nothing of the name Shot remains: the digest replaces the stem, and only the extension is
    // carried over, in lower case.
    EXPECT_EQ(*staged, (staging_folder(root) / (sha256_hex(kPngBytes) + ".png")).string());
    EXPECT_EQ(test::read_test_file(*staged), kPngBytes);
}

TEST(StageBackgroundImageFile, RefusesWhatIsNotARegularImageFile) {
    test::TempFolder folder;
    const auto root = folder / "data";
    test::write_test_file(folder / "notes.txt", "text");
    std::filesystem::create_directories(folder / "album.png");
    test::write_test_file(folder / ".png", kPngBytes);
    struct Case {
        std::filesystem::path path;
        std::string error;
    };
    // The messages show which check refused. The folder album.png and the absent missing.png have
    // a known extension and fail at the copy. The file .png fails at the type although its bytes
    // would do, because std::filesystem sees a name with only a leading dot as having no
    // extension.
    const std::vector<Case> cases = {
        {folder / "notes.txt", "Unsupported image type."},
        {folder / ".png", "Unsupported image type."},
        {folder / "album.png", "Failed to copy background image to app data folder."},
        {folder / "missing.png", "Failed to copy background image to app data folder."},
    };
    for (const auto& c : cases) {
        const auto staged = stage_background_image_file(root, c.path.string());
        ASSERT_FALSE(staged.has_value()) << c.path;
        EXPECT_EQ(staged.error(), c.error) << c.path;
    }
    EXPECT_FALSE(std::filesystem::exists(staging_folder(root)));
}

TEST(StageBackgroundImageFile, FileAlreadyStagedIsReturnedAsGiven) {
    test::TempFolder folder;
    const auto root = std::filesystem::canonical(folder.path());
    // The name is not a digest, so an unwanted copy would show up as a second file beside it.
    test::write_test_file(staging_folder(root) / "mine.png", kPngBytes);
    // The extra ./ makes the given text differ from the tidied path, so the check below can tell
    // which of the two was returned.
    const std::string given = (root / "WindowBackground/./mine.png").string();
    const auto staged = stage_background_image_file(root, given);
    ASSERT_TRUE(staged.has_value());
    EXPECT_EQ(*staged, given);
    // Counts the folder's entries: exactly one means that no copy was made.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(staging_folder(root)),
                            std::filesystem::directory_iterator()),
              1);

    // A sibling whose name merely begins with the folder's name is outside: it is copied.
    test::write_test_file(root / "WindowBackground2/other.png", kPngBytes);
    const auto copied =
        stage_background_image_file(root, (root / "WindowBackground2/other.png").string());
    ASSERT_TRUE(copied.has_value());
    EXPECT_EQ(*copied, (staging_folder(root) / (sha256_hex(kPngBytes) + ".png")).string());
}

TEST(StageBackgroundImageFile, AFileInTheFolderOfALinkedDataRootIsReturnedAsGiven) {
    test::TempFolder folder;
    const auto real_root = std::filesystem::canonical(folder.path()) / "real";
    test::write_test_file(staging_folder(real_root) / "mine.png", kPngBytes);
    const auto linked_root = std::filesystem::canonical(folder.path()) / "linked";
    std::filesystem::create_directory_symlink(real_root, linked_root);

    // The path goes through the link, while the file really lies under real. Comparing a resolved
    // path with an unresolved one would put it outside the folder and lead to a needless copy.
    const std::string given = (staging_folder(linked_root) / "mine.png").string();
    const auto staged = stage_background_image_file(linked_root, given);
    ASSERT_TRUE(staged.has_value()) << staged.error();
    EXPECT_EQ(*staged, given);
    // Looks under the real root, where a copy made through the link would also land.
    EXPECT_FALSE(
        std::filesystem::exists(staging_folder(real_root) / (sha256_hex(kPngBytes) + ".png")));
}

TEST(StageBackgroundImageHostOperations, AnswerSinglePathReplies) {
    test::FilesHost fx;
    const auto root = fx.data_root();
    const std::string staged_name =
        (staging_folder(root) / (sha256_hex(kPngBytes) + ".jpg")).string();

    auto reply = stage_uploaded_background_image(*fx.host.services->shell, kPngBytes,
                                                 "C:\\fakepath\\Photo.JPG");
    ASSERT_TRUE(reply.has_value()) << reply.error();
    EXPECT_EQ(dump_json_compact(*reply),
              dump_json_compact(Json{{"path", staged_name}, {"cancelled", false}}));

    // An upload without bytes is answered as a cancelled choice with a null path, while the byte
    // staging underneath treats empty bytes as an error.
    reply = stage_uploaded_background_image(*fx.host.services->shell, "", "photo.png");
    ASSERT_TRUE(reply.has_value());
    EXPECT_EQ(dump_json_compact(*reply), R"({"path":null,"cancelled":true})");
    EXPECT_EQ(stage_uploaded_background_image(*fx.host.services->shell, kPngBytes, "photo").error(),
              "Unsupported image type.");

    // A path of blanks alone counts as no choice in the same way.
    reply = stage_background_image_path(*fx.host.services->shell, "  \t ");
    ASSERT_TRUE(reply.has_value());
    EXPECT_EQ(dump_json_compact(*reply), R"({"path":null,"cancelled":true})");

    test::write_test_file(fx.folder / "shot.png", kPngBytes);
    reply =
        stage_background_image_path(*fx.host.services->shell, (fx.folder / "shot.png").string());
    ASSERT_TRUE(reply.has_value());
    EXPECT_EQ(reply->at("cancelled"), false);
    // The path is staged as given: a trailing space is part of its name and of its extension.
    EXPECT_EQ(stage_background_image_path(*fx.host.services->shell,
                                          (fx.folder / "shot.png").string() + " ")
                  .error(),
              "Unsupported image type.");
    EXPECT_EQ(
        stage_background_image_path(*fx.host.services->shell, (fx.folder / "none.png").string())
            .error(),
        "Failed to copy background image to app data folder.");
}

// The snapshot of a host whose data root is the test's own, with the two settings that name the
// picture.
class WindowBackgroundSnapshotTest : public ::testing::Test {
protected:
    // Sets both pictures under one lock, which is released when the function returns and so before
    // the test asks for a snapshot. For the window's own picture nullopt means none is set; for
    // the global one the empty text does.
    void designate(std::optional<std::string> own, std::string global) {
        auto state = fx.host.state->lock();
        state->clip_config.window_background_image = std::move(own);
        state->global_config.app.window_background_image_path = std::move(global);
    }
    std::string write(const std::string& name, const std::string& bytes) {
        const auto path = fx.folder / name;
        test::write_test_file(path, bytes);
        return path.string();
    }

    // GoogleTest builds a new fixture for each test, so no settings or files carry over from one
    // test to the next.
    test::FilesHost fx;
};

TEST_F(WindowBackgroundSnapshotTest, TheWindowsOwnPictureWinsOverTheGlobalSetting) {
    const std::string lake = write("Lake.JPG", "jpeg bytes");
    const std::string dunes = write("dunes.webp", "webp bytes");

    designate(std::nullopt, "");
    // With no picture named there is no path and no file to measure, so too_large has to stay
    // false as well.
    WindowBackgroundSnapshot snapshot = window_background_snapshot(*fx.host.services->shell, 1024);
    EXPECT_EQ(snapshot.data_root, fx.data_root());
    EXPECT_FALSE(snapshot.path);
    EXPECT_FALSE(snapshot.image);
    EXPECT_FALSE(snapshot.too_large);

    // Only the global setting names one: it is the picture.
    designate(std::nullopt, lake);
    snapshot = window_background_snapshot(*fx.host.services->shell, 1024);
    EXPECT_EQ(snapshot.path, lake);
    ASSERT_TRUE(snapshot.image);
    EXPECT_EQ(snapshot.image->bytes, "jpeg bytes");
    // The bytes are plain words, so the type can only come from the extension, which is in upper
    // case here.
    EXPECT_EQ(snapshot.image->mime_type, "image/jpeg");

    designate(dunes, lake);
    snapshot = window_background_snapshot(*fx.host.services->shell, 1024);
    EXPECT_EQ(snapshot.path, dunes);
    ASSERT_TRUE(snapshot.image);
    EXPECT_EQ(snapshot.image->bytes, "webp bytes");
    EXPECT_EQ(snapshot.image->mime_type, "image/webp");

    // A missing own picture still wins: there is then no image.
    const std::string missing = (fx.folder / "missing.png").string();
    designate(missing, lake);
    snapshot = window_background_snapshot(*fx.host.services->shell, 1024);
    // The path is still reported though nothing could be read, and it must not fall back to the
    // global picture that does exist.
    EXPECT_EQ(snapshot.path, missing);
    EXPECT_FALSE(snapshot.image);
    EXPECT_FALSE(snapshot.too_large);
}

TEST_F(WindowBackgroundSnapshotTest, AFileOfExactlyTheBudgetIsReadAndOneByteMoreIsTooLarge) {
    // A file up to the budget must come back whole, and an empty file still gives an image. With
    // 65537 bytes against 65536, one full piece is followed by a single byte, which must be
    // noticed as too much and not cut off.
    struct Case {
        std::size_t size;
        std::uint64_t budget;
        bool read;
    };
    // Around the budget and around the 64 KiB pieces the file is read in.
    const Case cases[] = {
        {0, 0, true},           {1, 0, false},           {10, 10, true},
        {11, 10, false},        {65536, 65536, true},    {65537, 65536, false},
        {200000, 200000, true}, {200001, 200000, false}, {150000, 1u << 20, true},
    };
    for (const Case& c : cases) {
        std::string bytes(c.size, '\0');
        for (std::size_t i = 0; i < bytes.size(); ++i) {
            // Since 7 is odd, the products run through all 256 byte values, zero and line breaks
            // included, so reading that stops at or changes one of them would show.
            bytes[i] = static_cast<char>(i * 7);
        }
        const std::string path = write("picture.png", bytes);
        designate(path, "");
        const WindowBackgroundSnapshot snapshot =
            window_background_snapshot(*fx.host.services->shell, c.budget);
        EXPECT_EQ(snapshot.path, path);
        EXPECT_EQ(snapshot.too_large, !c.read) << c.size << " of " << c.budget;
        // Fatal, because the image is dereferenced below when one is expected.
        ASSERT_EQ(snapshot.image.has_value(), c.read) << c.size << " of " << c.budget;
        if (c.read) {
            // Comparing inside EXPECT_TRUE keeps up to 200000 raw bytes out of a failure message.
            EXPECT_TRUE(snapshot.image->bytes == bytes) << c.size;
            EXPECT_EQ(snapshot.image->mime_type, "image/png");
        }
    }
}

TEST_F(WindowBackgroundSnapshotTest, AFileThatCannotBeReadGivesThePathWithoutAnImage) {
    const auto folder = fx.folder / "album.png";
    std::filesystem::create_directories(folder);
    // A named pipe nobody writes to would hold the reader until a writer came, if ever.
    const auto pipe = fx.folder / "pipe.png";
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    // Both exist and have an image extension, so only their kind gives them away. If the snapshot
    // waited on the pipe, this test would hang instead of failing.
    for (const auto& path : {folder, pipe}) {
        SCOPED_TRACE(path.string());
        designate(path.string(), "");
        const WindowBackgroundSnapshot snapshot =
            window_background_snapshot(*fx.host.services->shell, 1u << 20);
        EXPECT_EQ(snapshot.path, path.string());
        EXPECT_FALSE(snapshot.image);
        // A picture that cannot be read and one over the budget both come without an image; only
        // this flag tells them apart.
        EXPECT_FALSE(snapshot.too_large);
    }
}

}  // namespace
}  // namespace qm
