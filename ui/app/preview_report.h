#pragma once
// The design preview's report for --inspect: what the preview window would show, as one JSON object
// (the settings that shape the preview and the first page of preview rows), printed compactly
// and, with --report, written indented to a file. No window is opened for it.

#include <cstdio>
#include <string>

#include "core/util/expected.h"
#include "core/util/json.h"
#include "ui/lists/history_rows.h"

namespace qm {

struct CommandLineOptions;
struct DesignTokens;
struct FixtureSource;

// The rows of one report page and the most it holds.
inline constexpr std::uint64_t kInspectPageTake = 1000;

// The page object: {"rows": [{"item", "previewText", "thumbnail"}...], "total", "skip", "take",
// "hasMore", "nextSkip"}; "thumbnail" is null for a row without one.
Expected<Json, std::string> preview_page_to_json(const HistoryPage& page);

// The report object: "mode" "fixture", "theme", "language" (the resolved UI language),
// "category" as given ("top" stays "top"), "query", "fixtureCount", "width" and "height" (null
// when not finite), "productionHostStarted" false, "page" (the preview query at skip 0, take
// 1000, for the command line's category and query).
Expected<Json, std::string> build_preview_report(const CommandLineOptions& options,
                                                 const FixtureSource& fixture,
                                                 const DesignTokens& tokens);

// Inspect mode: builds the report, writes it to --report when given (indented; a failure ends
// the run before anything is printed), then prints it compactly with a line break to `out`.
Expected<void, std::string> run_preview_report(const CommandLineOptions& options,
                                               const FixtureSource& fixture,
                                               const DesignTokens& tokens, std::FILE* out = stdout);

}  // namespace qm
