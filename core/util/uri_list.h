#pragma once
// The lines of a text/uri-list (RFC 2483): one URI a line, comment lines starting with "#".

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

}  // namespace qm
