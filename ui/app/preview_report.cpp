#include "ui/app/preview_report.h"

#include <exception>
#include <filesystem>
#include <utility>

#include "core/host/service/ui_language_service.h"
#include "core/model/clipboard_item_dto.h"
#include "ui/app/command_line.h"
#include "ui/lists/history_query.h"
#include "ui/preview/design_tokens.h"
#include "ui/preview/preview_fixture.h"

namespace qm {

namespace {

Json thumbnail_to_json(const std::optional<PreviewThumbnail>& thumbnail) {
    if (!thumbnail) {
        return nullptr;
    }
    Json object = Json::object();
    object["asset"] = thumbnail->asset;
    object["width"] = thumbnail->width;
    object["height"] = thumbnail->height;
    object["label"] = thumbnail->label;
    return object;
}

}  // namespace

Expected<Json, std::string> preview_page_to_json(const HistoryPage& page) {
    try {
        Json rows = Json::array();
        for (const HistoryRow& row : page.rows) {
            Json object = Json::object();
            object["item"] = clipboard_item_dto_to_json(row.item);
            object["previewText"] = row.preview_text;
            object["thumbnail"] = thumbnail_to_json(row.thumbnail);
            rows.push_back(std::move(object));
        }
        Json object = Json::object();
        object["rows"] = std::move(rows);
        object["total"] = page.total;
        object["skip"] = page.skip;
        object["take"] = page.take;
        object["hasMore"] = page.has_more;
        object["nextSkip"] = page.next_skip;
        return object;
    } catch (const std::exception& error) {
        return std::unexpected(std::string(error.what()));
    }
}

Expected<Json, std::string> build_preview_report(const CommandLineOptions& options,
                                                 const FixtureSource& fixture,
                                                 const DesignTokens& tokens) {
    const HistoryPage page =
        query_history_items(fixture, options.category, options.query, 0, kInspectPageTake);
    auto page_json = preview_page_to_json(page);
    if (!page_json) {
        return std::unexpected(std::move(page_json.error()));
    }
    try {
        Json report = Json::object();
        report["mode"] = "fixture";
        report["theme"] = options.dark_theme ? "dark" : "light";
        report["language"] =
            process_resolved_ui_language() == UiLanguageCode::English ? "en" : "zh-CN";
        report["category"] = options.category;
        report["query"] = options.query;
        report["fixtureCount"] = static_cast<std::uint64_t>(fixture.rows.size());
        report["width"] = finite_number_or_null(static_cast<double>(tokens.window.width));
        report["height"] = finite_number_or_null(static_cast<double>(tokens.window.height));
        report["productionHostStarted"] = false;
        report["page"] = std::move(*page_json);
        return report;
    } catch (const std::exception& error) {
        return std::unexpected(std::string(error.what()));
    }
}

Expected<void, std::string> run_preview_report(const CommandLineOptions& options,
                                               const FixtureSource& fixture,
                                               const DesignTokens& tokens, std::FILE* out) {
    auto report = build_preview_report(options, fixture, tokens);
    if (!report) {
        return std::unexpected(std::move(report.error()));
    }
    if (options.report_path) {
        if (auto written =
                write_json_report_file(std::filesystem::path(*options.report_path), *report);
            !written) {
            return std::unexpected(std::move(written.error()));
        }
    }
    std::string line;
    try {
        line = dump_json_compact(*report);
    } catch (const std::exception& error) {
        return std::unexpected(std::string(error.what()));
    }
    line.push_back('\n');
    std::fwrite(line.data(), 1, line.size(), out);
    std::fflush(out);
    return {};
}

}  // namespace qm
