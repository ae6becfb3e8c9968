#pragma once
// Path texts. Stored clips may carry Windows paths ("C:\a\b", "\\server\share\x") beside
// Linux paths; Windows rules (both separators, drive and share prefixes, case-blind comparison)
// apply only to Windows-style paths, POSIX rules to the rest.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qm {

// A drive-letter path ("C:", "C:\x", "c:/x"), a UNC or device path ("\\server\share",
// "\\?\C:\x"), or any path holding a backslash.
bool is_windows_style_path(std::string_view path);

// What may stand before the ":" of a drive root.
enum class DriveName {
    AsciiLetter,   // "C:\x"
    AnyCharacter,  // one UTF-8 character, as older documents stored it ("é:\x", "1:/x")
};

// A drive and its colon, with or without a separator after it: "C:", "c:x", "C:\x".
bool has_drive_prefix(std::string_view path);
// A drive, its colon and a separator ("\" or "/"): "C:\x", "c:/x"; not "C:" or "C:x".
bool has_drive_root(std::string_view path, DriveName name = DriveName::AsciiLetter);
// Two backslashes first, as a share or device path starts ("\\server\share", "\\?\C:\x").
bool has_network_prefix(std::string_view path);
// An absolute path in a Windows form: a drive root or a network prefix. Stored clips carry
// them, but nothing on this system can be reached under such a name.
bool is_windows_absolute_path(std::string_view path);

// The last component of the path when it is an ordinary name; empty when the path is empty or
// ends in a drive, root, share prefix or "..". Trailing separators and "." components are
// skipped. Windows-style paths separate at "\" and "/", others at "/" only.
std::string path_file_name(std::string_view path);
// path_file_name under POSIX rules whatever the path looks like: "/" is the only separator, so
// a backslash is part of a name.
std::string posix_path_file_name(std::string_view path);

// Whether the path text is the folder text or lies under it (the next character is the
// separator); trailing separators of the folder are ignored and the texts compare byte for byte.
bool path_text_is_within(std::string_view path, std::string_view folder, char separator);

// The path as UTF-8 text for messages and comparisons; bytes that are not UTF-8 become U+FFFD.
std::string path_utf8_text(const std::filesystem::path& path);

// The text as a path for file-system calls; none when it holds a NUL byte, which the system
// call would take for the end and so reach another file.
std::optional<std::filesystem::path> file_system_path(std::string_view path);

// The bytes of the regular file at the path text, read whole; none when it is not a regular
// file, is empty or larger than `max_bytes`, cannot be read, or changed size while being read.
std::optional<std::vector<std::uint8_t>> read_bounded_file(std::string_view path,
                                                           std::uint64_t max_bytes);

// The path part of a file URL, given the text after "file:", when the URL names this machine:
// a "//" authority is dropped when its host is empty or "localhost" (any case); none for
// another host or when what is left does not start with "/". The path is still
// percent-encoded.
std::optional<std::string_view> local_file_url_path(std::string_view after_scheme);

// The local path that one line of text names in a Linux form: an absolute path
// ("/home/u/cat.png"), a path under the home folder ("~/cat.png", resolved against `home`) or a
// local file URL ("file:///home/u/cat.png", "file://localhost/…", percent-decoded). The line
// must be a path as a whole, as a copied path is, and not a sentence that starts with "/": no
// control character, no character of `"*<>?|`, no white space but single spaces inside a name,
// and a name with spaces in the last place only when it ends in an extension or the line in
// "/" ("/usr/bin is a folder" and "/me waves" are no paths; "/home/u/My Pictures/cat 1.png"
// is). None for every other text, Windows forms included (they keep their own rules), and for
// "~/…" when `home` is not absolute.
std::optional<std::string> linux_path_of_text(std::string_view line, std::string_view home);
// linux_path_of_text with the home folder of $HOME.
std::optional<std::string> linux_path_of_text(std::string_view line);

}  // namespace qm
