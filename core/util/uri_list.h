#pragma once
// The lines of a text/uri-list (RFC 2483): one URI a line, comment lines starting with "#".

#include <string>
#include <string_view>
#include <vector>

namespace qm {

struct UriListReading {
    // Spaces and tabs before a URI and spaces, tabs and carriage returns after it are dropped
    // (otherwise only the one carriage return of a CRLF line end).
    bool trim_blanks = false;
};

// The URIs of the list, in order, as they are written (not decoded): lines end at "\n", empty
// lines and comment lines are skipped.
std::vector<std::string_view> uri_list_entries(std::string_view text, UriListReading rules = {});

// "file://" and the percent-encoded absolute path (letters, digits and "-._~/" as they are).
std::string file_uri(std::string_view path);
// The text/uri-list of the paths: a file URI per path, each line ending in CR LF.
std::string file_uri_list(const std::vector<std::string>& paths);
// The x-special/gnome-copied-files form of the paths: "copy", then a line feed and a file URI
// per path.
std::string gnome_copied_files(const std::vector<std::string>& paths);

}  // namespace qm
