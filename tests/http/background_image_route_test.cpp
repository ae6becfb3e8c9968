// The upload form reader of the background-picture route: which bodies count as an upload, and
// which bytes and name of the file part it takes.

#include "http/loopback/background_image_route.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace qm::http {
namespace {

// A form with one file part; `headers` is the part's header block without its last CR LF.
std::string form_body(std::string_view boundary, std::string_view headers, std::string_view content,
                      bool closed = true) {
    // The CR LF CR LF ends the last header line and adds the blank line that separates headers
    // from content, so `headers` must come without a trailing CR LF. With boundary XyZ, headers H
    // and content data, the open form is "--XyZ\r\nH\r\n\r\ndata".
    std::string body = "--" + std::string(boundary) + "\r\n" + std::string(headers) + "\r\n\r\n" +
                       std::string(content);
    // The CR LF in front of the closing boundary belongs to the delimiter, not to the content:
    // that is why the empty file is expected back as "" and not as a line break. With `closed`
    // false the body stops right after the content, so a CR LF at its end has to be returned as
    // content, as in "tail\r\n".
    if (closed) {
        body += "\r\n--" + std::string(boundary) + "--\r\n";
    }
    return body;
}

// Ends without CR LF because form_body adds it. The upper-case extension shows that the file name
// must come back with its letter case unchanged.
constexpr std::string_view kFileHeaders =
    "Content-Disposition: form-data; name=\"file\"; filename=\"photo.PNG\"\r\n"
    "Content-Type: image/png";

// Runs a table of content type and body pairs through extract_upload_file_part. The first rows
// mostly vary the content type over one fixed body, the later ones keep the boundary and vary the
// part headers, the content and what surrounds the part.
TEST(ExtractUploadFilePart, TakesTheFilePartOfAFormAndNothingElse) {
    struct Case {
        // Shown in the failure message of each check, as all rows share the same assertions.
        std::string what;
        std::string content_type;
        std::string body;
        // nullopt means the reader must find no upload. That differs from a part with an empty
        // name or empty content, which still counts as one.
        std::optional<UploadFilePart> part;
    };
    // The explicit length keeps the zero bytes: 8 bytes up to the line feed, 2 zeros and 6 for "
    // bytes" make 16. Without it the string would end at the first zero, after 8 bytes. The CR LF
    // inside also checks that a line break alone doesn't end the content.
    const std::string picture("\x89PNG\r\n\x1a\n\0\0 bytes", 16);
    const std::string standard = form_body("XyZ", kFileHeaders, picture);
    const std::vector<Case> cases = {
        {"a plain upload", "multipart/form-data; boundary=XyZ", standard,
         UploadFilePart{picture, "photo.PNG"}},
        {"the boundary in double quotes", "multipart/form-data; boundary=\"XyZ\"", standard,
         UploadFilePart{picture, "photo.PNG"}},
        {"the parameter's capitalised spelling", "multipart/form-data; Boundary=XyZ", standard,
         UploadFilePart{picture, "photo.PNG"}},
        {"another spelling", "multipart/form-data; BOUNDARY=XyZ", standard, std::nullopt},
        {"white space around the pieces and a later parameter",
         "multipart/form-data ;charset=utf-8;   boundary= XyZ  ", standard,
         UploadFilePart{picture, "photo.PNG"}},
        {"whatever the media type", "text/plain; boundary=XyZ", standard,
         UploadFilePart{picture, "photo.PNG"}},
        {"no boundary", "multipart/form-data", standard, std::nullopt},
        {"an empty boundary", "multipart/form-data; boundary=\"\"", standard, std::nullopt},
        {"no content type", "", standard, std::nullopt},
        {"a part named otherwise", "multipart/form-data; boundary=XyZ",
         form_body("XyZ", "Content-Disposition: form-data; name=\"picture\"; filename=\"a.png\"",
                   picture),
         std::nullopt},
        {"a part named file plus more", "multipart/form-data; boundary=XyZ",
         form_body("XyZ", "Content-Disposition: form-data; name=\"files\"; filename=\"a.png\"",
                   picture),
         std::nullopt},
        {"the header in other letter case", "multipart/form-data; boundary=XyZ",
         form_body("XyZ", "content-disposition: form-data; name=\"file\"; filename=\"a.png\"",
                   picture),
         std::nullopt},
        {"no file name", "multipart/form-data; boundary=XyZ",
         form_body("XyZ", "Content-Disposition: form-data; name=\"file\"", "data"),
         UploadFilePart{"data", ""}},
        {"a file name that never closes", "multipart/form-data; boundary=XyZ",
         form_body("XyZ", "Content-Disposition: form-data; name=\"file\"; filename=\"a.png", "data",
                   false),
         UploadFilePart{"data", ""}},
        {"a file name that is not UTF-8", "multipart/form-data; boundary=XyZ",
         form_body("XyZ", "Content-Disposition: form-data; name=\"file\"; filename=\"b\xff.gif\"",
                   "data"),
         UploadFilePart{"data", "b\xEF\xBF\xBD.gif"}},
        {"headers that never end", "multipart/form-data; boundary=XyZ",
         "--XyZ\r\nContent-Disposition: form-data; name=\"file\"; filename=\"a.png\"\r\ndata",
         std::nullopt},
        {"no closing boundary: up to the end", "multipart/form-data; boundary=XyZ",
         form_body("XyZ", kFileHeaders, "tail\r\n", false),
         UploadFilePart{"tail\r\n", "photo.PNG"}},
        {"a dash line that is not the boundary stays content", "multipart/form-data; boundary=XyZ",
         form_body("XyZ", kFileHeaders, "a\r\n--XyW\r\nb"),
         UploadFilePart{"a\r\n--XyW\r\nb", "photo.PNG"}},
        {"an empty file", "multipart/form-data; boundary=XyZ", form_body("XyZ", kFileHeaders, ""),
         UploadFilePart{"", "photo.PNG"}},
        {"other parts around it", "multipart/form-data; boundary=XyZ",
         "--XyZ\r\nContent-Disposition: form-data; name=\"note\"\r\n\r\nhello\r\n" +
             form_body("XyZ", kFileHeaders, "pixels") +
             "--XyZ\r\nContent-Disposition: form-data; name=\"more\"\r\n\r\nx\r\n--XyZ--\r\n",
         UploadFilePart{"pixels", "photo.PNG"}},
    };
    for (const Case& c : cases) {
        const auto part = extract_upload_file_part(c.body, c.content_type);
        // Must be an ASSERT: it leaves the test on a mismatch, so c.part is known to hold a value
        // wherever it is dereferenced below. The rows after a mismatch are then not run.
        ASSERT_EQ(part.has_value(), c.part.has_value()) << c.what;
        if (part) {
            // Compared inside EXPECT_TRUE, so a failure reports the row's description without
            // printing the binary content.
            EXPECT_TRUE(part->content == c.part->content) << c.what;
            EXPECT_EQ(part->file_name, c.part->file_name) << c.what;
        }
    }
}

}  // namespace
}  // namespace qm::http
