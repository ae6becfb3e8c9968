#pragma once
// The source-process filter of a history query ("processFilter" of the query) and its reader.

#include <optional>
#include <string>
#include <vector>

#include "core/util/expected.h"
#include "core/util/json.h"

namespace qm {

// Keeps the clips whose source process is one of the listed executables; no list: no filter.
struct ClipProcessFilterSpec {
    std::optional<std::vector<std::string>> include_exe_names;

    bool operator==(const ClipProcessFilterSpec&) const = default;
};

// Reads the filter: null gives none; an object reads "includeExeNames" (exact key, other keys
// skipped; null or absent: no list; else an array of texts); an array reads exactly one element
// as that member. Any other value, a non-text name or a repeated key fails; the error names the
// field or "struct ClipProcessFilterSpec".
Expected<std::optional<ClipProcessFilterSpec>, std::string> deserialize_clip_process_filter_spec(
    const Json& value);

}  // namespace qm
