#include "core/clipboard/rich_edit/im_rich_images.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "tests/core/clipboard/rich_edit/captured_warnings.h"
#include "tests/support/temp_folder.h"

namespace qm {
namespace {

using test::CapturedWarnings;
using test::png_like;
using test::read_test_file;
using test::TempFolder;
using test::write_test_file;

std::string qq_text(std::string_view body) {
    return "<QQRichEditFormat>" + std::string(body) + "</QQRichEditFormat>";
}

std::string image_element(const std::filesystem::path& path) {
    return "<EditElement type=\"3\" filepath=\"" + path.string() + "\"/>";
}

TEST(ImRichImageReference, CopiesIntoTheFolderCreatingIt) {
    TempFolder folder;
    const std::filesystem::path source = folder / "cache" / "pic.png";
    write_test_file(source, png_like("PNG bytes"));
    const std::filesystem::path library = folder / "data" / "Image" / "Temp";

    const std::string reference = copy_im_rich_image_reference(source.string(), library);
    EXPECT_EQ(reference, (library / "pic.png").string());
    EXPECT_EQ(read_test_file(library / "pic.png"), png_like("PNG bytes"));
    // Only the copy is there: no temporary file is left beside it.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(library),
                            std::filesystem::directory_iterator()),
              1);
}

TEST(ImRichImageReference, KeepsWhatIsAlreadyInTheFolder) {
    TempFolder folder;
    const std::filesystem::path library = folder / "lib";
    const std::filesystem::path inside = library / "in.png";
    write_test_file(inside, png_like("inside"));
    EXPECT_EQ(copy_im_rich_image_reference(inside.string(), library), inside.string());
    EXPECT_EQ(copy_im_rich_image_reference(inside.string(), folder.path() / "lib" / ""),
              inside.string());
    EXPECT_EQ(copy_im_rich_image_reference((library / "." / "in.png").string(), library),
              (library / "." / "in.png").string());

    // A file of the same name in the folder counts as the copy and is not overwritten.
    const std::filesystem::path other = folder / "cache" / "in.png";
    write_test_file(other, png_like("other bytes"));
    EXPECT_EQ(copy_im_rich_image_reference(other.string(), library), inside.string());
    EXPECT_EQ(read_test_file(inside), png_like("inside"));
}

TEST(ImRichImageReference, FolderNamesDifferingInCaseAreDifferentFoldersHere) {
    TempFolder folder;
    const std::filesystem::path source = folder / "Lib" / "a.png";
    write_test_file(source, png_like("a"));
    EXPECT_EQ(copy_im_rich_image_reference(source.string(), folder / "lib"),
              (folder / "lib" / "a.png").string());
}

TEST(ImRichImageReference, UnusableSourcesAndFolders) {
    TempFolder folder;
    // No regular file: an empty reference.
    write_test_file(folder / "dir" / "x", "");
    for (const std::string& missing :
         {(folder / "none.png").string(), (folder / "dir").string(), std::string(""),
          (folder / "dir").string() + std::string("\0/x", 3)}) {
        EXPECT_EQ(copy_im_rich_image_reference(missing, folder / "lib"), "") << missing;
    }
    // A folder that cannot be created (a file stands in the way): the path is kept.
    const std::filesystem::path source = folder / "a.png";
    write_test_file(source, png_like("a"));
    write_test_file(folder / "blocked", "file");
    EXPECT_EQ(copy_im_rich_image_reference(source.string(), folder / "blocked" / "lib"),
              source.string());
}

// The path comes from copied content, so a file is taken into the folder only when it starts as
// an image; any other file (a key, a document) keeps its reference and is not copied.
TEST(ImRichImagePersistence, CopiesOnlyFilesThatStartAsImages) {
    using namespace std::string_literals;
    struct Case {
        const char* name;
        std::string bytes;
        bool copied;
    };
    const Case cases[] = {
        {"plain text", "-----BEGIN OPENSSH PRIVATE KEY-----\nb3BlbnNzaC1rZXk\n", false},
        {"an empty file", "", false},
        {"a RIFF file that is no WebP", "RIFF\x24\0\0\0WAVEfmt "s, false},
        {"a PNG signature cut short", "\x89PNG\r\n", false},
        {"PNG", png_like("IHDR"), true},
        {"JPEG", "\xFF\xD8\xFF\xE0\0\x10JFIF"s, true},
        {"GIF87a", "GIF87a\x01\0\x01\0"s, true},
        {"GIF89a", "GIF89a\x01\0\x01\0"s, true},
        {"BMP", "BM\x3A\0\0\0"s, true},
        {"WebP", "RIFF\x1A\0\0\0WEBPVP8 "s, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempFolder folder;
        const std::filesystem::path source = folder / "cache" / "pic.png";
        write_test_file(source, c.bytes);
        const std::filesystem::path library = folder / "lib";
        const std::string rich = qq_text(image_element(source));
        const CapturedWarnings warnings;
        if (c.copied) {
            EXPECT_EQ(persist_rich_edit_images(rich, ImRichFamily::Qq, library),
                      qq_text(image_element(library / "pic.png")));
            EXPECT_EQ(read_test_file(library / "pic.png"), c.bytes);
            EXPECT_TRUE(warnings.lines().empty());
        } else {
            EXPECT_EQ(persist_rich_edit_images(rich, ImRichFamily::Qq, library), rich);
            EXPECT_FALSE(std::filesystem::exists(library / "pic.png"));
            EXPECT_EQ(warnings.messages(),
                      (std::vector<std::string>{
                          "IM rich image source is not an image file; reference retained",
                          "IM rich image copy failed; original path and XML retained"}));
        }
        EXPECT_EQ(read_test_file(source), c.bytes);
    }
}

TEST(ImRichImagePersistence, PointsEveryImageAtItsCopy) {
    TempFolder folder;
    const std::filesystem::path source = folder / "cache" / "a.png";
    write_test_file(source, png_like("a"));
    const std::filesystem::path library = folder / "lib";
    const std::string rich =
        qq_text("<Info/><EditElement type=\"0\">hi</EditElement>" + image_element(source) +
                "<EditElement type=\"4\" filepath=\"" + source.string() + "\"/>" +
                "<EditElement type=\"2\" id=\"1\"/>" + image_element(source));
    const std::string copy = (library / "a.png").string();
    EXPECT_EQ(persist_rich_edit_images(rich, ImRichFamily::Unknown, library),
              qq_text("<Info/><EditElement type=\"0\">hi</EditElement>" + image_element(copy) +
                      "<EditElement type=\"4\" filepath=\"" + source.string() + "\"/>" +
                      "<EditElement type=\"2\" id=\"1\"/>" + image_element(copy)));
    EXPECT_EQ(read_test_file(copy), png_like("a"));
}

TEST(ImRichImagePersistence, LeavesTextUnchangedWhenNothingCanMove) {
    TempFolder folder;
    const std::filesystem::path library = folder / "lib";
    write_test_file(library / "in.png", png_like("in"));
    const std::string cases[] = {
        qq_text(image_element(library / "in.png")),
        qq_text(image_element(folder / "missing.png")),
        qq_text("<EditElement type=\"3\"/>"),
        "  \n",
        "<QQRichEditFormat><EditElement type='0'>unclosed",
        "plain text",
    };
    for (const std::string& rich : cases) {
        EXPECT_EQ(persist_rich_edit_images(rich, ImRichFamily::Qq, library), rich);
    }
    EXPECT_FALSE(std::filesystem::exists(folder / "missing.png"));
}

TEST(ImRichImagePersistence, KeepsTheReferenceWhenTheCopysPathCannotBeWritten) {
    TempFolder folder;
    const std::filesystem::path source = folder / "a.png";
    write_test_file(source, png_like("a"));
    // A control character in the folder name: the copy is made, but XML cannot name it.
    const std::filesystem::path library = folder / "lib\x01";
    const std::string rich = qq_text(image_element(source));
    EXPECT_EQ(persist_rich_edit_images(rich, ImRichFamily::Qq, library), rich);
    EXPECT_TRUE(std::filesystem::exists(library / "a.png"));
}

TEST(ImRichImagePersistence, FamilyDecidesWhichElementsAreImages) {
    TempFolder folder;
    const std::filesystem::path source = folder / "cache" / "doc.bin";
    write_test_file(source, png_like("d"));
    const std::filesystem::path library = folder / "lib";
    // Type 3 is an image in the QQ family and a file in the WeChat family.
    const std::string rich = qq_text(image_element(source));
    EXPECT_EQ(persist_rich_edit_images(rich, ImRichFamily::Wechat, library), rich);
    EXPECT_FALSE(std::filesystem::exists(library));
    EXPECT_EQ(persist_rich_edit_images(rich, ImRichFamily::Qq, library),
              qq_text(image_element(library / "doc.bin")));
}

TEST(ImRichImageReference, EachRefusalLogsItsWarning) {
    TempFolder folder;
    const std::filesystem::path source = folder / "cache" / "a.png";
    write_test_file(source, png_like("a"));
    write_test_file(folder / "blocked", "file");
    // A folder where the copy would go: the copy cannot be put under that name.
    std::filesystem::create_directories(folder / "lib" / "a.png");

    struct Case {
        std::string path;
        std::filesystem::path library;
        std::string reference;
        const char* warning;
    };
    const Case cases[] = {
        {(folder / "none.png").string(), folder / "lib", "",
         "IM rich image source is unavailable; reference retained"},
        {source.string(), folder / "blocked" / "lib", source.string(),
         "IM rich image library could not be created; original reference retained"},
        {source.string(), folder / "lib", source.string(),
         "IM rich image copy failed; original reference retained"},
    };
    for (const Case& c : cases) {
        const CapturedWarnings warnings;
        EXPECT_EQ(copy_im_rich_image_reference(c.path, c.library), c.reference) << c.warning;
        EXPECT_EQ(warnings.messages(), std::vector<std::string>{c.warning});
    }
    const CapturedWarnings quiet;
    EXPECT_EQ(copy_im_rich_image_reference(source.string(), folder / "fresh"),
              (folder / "fresh" / "a.png").string());
    EXPECT_TRUE(quiet.lines().empty());
}

TEST(ImRichImagePersistence, WarningsTellWhatWasKept) {
    TempFolder folder;
    const std::filesystem::path library = folder / "lib";

    // A missing picture is told twice: by the copy and by the persistence, which names it.
    const std::filesystem::path missing = folder / "missing.png";
    const std::string with_missing = qq_text(image_element(missing));
    {
        const CapturedWarnings warnings;
        EXPECT_EQ(persist_rich_edit_images(with_missing, ImRichFamily::Qq, library), with_missing);
        EXPECT_EQ(warnings.messages(),
                  (std::vector<std::string>{
                      "IM rich image source is unavailable; reference retained",
                      "IM rich image copy failed; original path and XML retained"}));
        ASSERT_EQ(warnings.lines().size(), 2u);
        EXPECT_NE(warnings.lines()[1].find("source=" + missing.string()), std::string::npos);
    }
    // Text that does not parse: one warning with the parser's error.
    {
        const CapturedWarnings warnings;
        const std::string broken = "<QQRichEditFormat><EditElement type='0'>unclosed";
        EXPECT_EQ(persist_rich_edit_images(broken, ImRichFamily::Qq, library), broken);
        EXPECT_EQ(
            warnings.messages(),
            std::vector<std::string>{"IM rich image persistence kept unparseable original XML"});
        EXPECT_NE(warnings.lines()[0].find(" error="), std::string::npos);
    }
    // A copy whose path XML cannot carry: the reference stays, the warning names both.
    {
        const std::filesystem::path source = folder / "a.png";
        write_test_file(source, png_like("a"));
        const std::string rich = qq_text(image_element(source));
        const CapturedWarnings warnings;
        EXPECT_EQ(persist_rich_edit_images(rich, ImRichFamily::Qq, folder / "lib\x01"), rich);
        EXPECT_EQ(warnings.messages(),
                  std::vector<std::string>{"IM rich image destination could not be encoded; "
                                           "original image reference retained"});
        EXPECT_NE(warnings.lines()[0].find("source=" + source.string()), std::string::npos);
        EXPECT_NE(warnings.lines()[0].find(" error="), std::string::npos);
    }
    // Blank text is no fault.
    const CapturedWarnings quiet;
    EXPECT_EQ(persist_rich_edit_images(" \n", ImRichFamily::Qq, library), " \n");
    EXPECT_TRUE(quiet.lines().empty());
}

}  // namespace
}  // namespace qm
