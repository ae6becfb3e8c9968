#include "ui/preview/preview_fixture.h"

#include <set>
#include <tuple>
#include <utility>

#include "core/util/expected.h"
#include "core/util/text.h"
#include "ui/preview/token_reader.h"

namespace qm {
namespace {

using record_json::field;
using token_json::Cursor;
using token_json::Read;

constexpr std::string_view kFixtureParsePrefix = "Invalid clipboard preview fixture: ";

constexpr auto kThumbnailFields = record_json::all_required(std::tuple{
    field("width", &PreviewThumbnail::width),
    field("height", &PreviewThumbnail::height),
    field("label", &PreviewThumbnail::label),
    field("asset", &PreviewThumbnail::asset),
});

constexpr std::tuple kItemFields{
    field("id", &FixtureItem::id).required(),
    field("kind", &FixtureItem::kind).required(),
    field("title", &FixtureItem::title),
    field("text", &FixtureItem::text),
    field("filePaths", &FixtureItem::file_paths),
    field("isTop", &FixtureItem::is_top),
    field("createTime", &FixtureItem::create_time).required(),
    field("sourceProcessName", &FixtureItem::source_process_name).required(),
    field("description", &FixtureItem::description),
    field("thumbnail", &FixtureItem::thumbnail),
};

constexpr std::tuple kStressFields{
    field("count", &StressFixture::count).required(),
    field("seed", &StressFixture::seed),
};

constexpr auto kFixtureFields = record_json::all_required(std::tuple{
    field("schemaVersion", &PreviewFixture::schema_version),
    field("title", &PreviewFixture::title),
    field("selectedId", &PreviewFixture::selected_id),
    field("items", &PreviewFixture::items),
    field("stress", &PreviewFixture::stress),
});

// The fixture's form: the token form with clip kinds by name, RFC 3339 dates, the items and the
// nested records.
struct FixtureForm : token_json::TokenForm {
    using TokenForm::read;

    static Read<void> read(Cursor& cursor, ClipKind& out) {
        if (cursor.peek() != '"') {
            return std::unexpected(cursor.invalid_type("a clip kind name"));
        }
        const std::size_t start = cursor.offset();
        auto name = cursor.read_string();
        if (!name) {
            return std::unexpected(std::move(name.error()));
        }
        if (const auto kind = clip_kind_from_name(*name)) {
            out = *kind;
            return {};
        }
        std::string message = "unknown variant `" + *name + "`, expected one of ";
        for (std::size_t i = 0; i < kAllClipKinds.size(); ++i) {
            message += (i == 0 ? "`" : ", `");
            message += clip_kind_name(kAllClipKinds[i]);
            message += "`";
        }
        return std::unexpected(cursor.error_at(start, message));
    }

    static Read<void> read(Cursor& cursor, Instant& out) {
        if (cursor.peek() != '"') {
            return std::unexpected(cursor.invalid_type("an RFC 3339 date and time"));
        }
        const std::size_t start = cursor.offset();
        auto text = cursor.read_string();
        if (!text) {
            return std::unexpected(std::move(text.error()));
        }
        auto instant = parse_rfc3339(*text);
        if (!instant) {
            return std::unexpected(cursor.error_at(start, "invalid value: " + instant.error()));
        }
        out = *instant;
        return {};
    }

    static Read<void> read(Cursor& cursor, std::optional<PreviewThumbnail>& out) {
        if (cursor.take_null()) {
            out.reset();
            return {};
        }
        PreviewThumbnail thumbnail;
        if (auto read = token_json::read_record<FixtureForm>(cursor, "struct PreviewThumbnail",
                                                             kThumbnailFields, thumbnail);
            !read) {
            return read;
        }
        out = std::move(thumbnail);
        return {};
    }

    static Read<void> read(Cursor& cursor, std::vector<FixtureItem>& out) {
        std::vector<FixtureItem> items;
        auto result =
            token_json::read_array(cursor, "an array of fixture items", [&]() -> Read<void> {
                FixtureItem item;
                if (auto read = token_json::read_record<FixtureForm>(cursor, "struct FixtureItem",
                                                                     kItemFields, item);
                    !read) {
                    return read;
                }
                items.push_back(std::move(item));
                return {};
            });
        if (result) {
            out = std::move(items);
        }
        return result;
    }

    static Read<void> read(Cursor& cursor, StressFixture& out) {
        return token_json::read_record<FixtureForm>(cursor, "struct StressFixture", kStressFields,
                                                    out);
    }
};

Read<void> read_fixture(Cursor& cursor, PreviewFixture& out) {
    return token_json::read_record<FixtureForm>(cursor, "struct PreviewFixture", kFixtureFields,
                                                out);
}

// The rules after a successful read, in order; the text of the first broken one.
std::optional<std::string> broken_rule(const PreviewFixture& fixture) {
    if (fixture.schema_version != 1) {
        return "Unsupported clipboard preview fixture schemaVersion.";
    }
    if (fixture.items.empty() || fixture.items.size() > kPreviewFixtureRowLimit) {
        return "Clipboard preview fixture must contain a bounded, non-empty item list.";
    }
    if (fixture.stress.count == 0 || fixture.stress.count > kPreviewFixtureRowLimit) {
        return "Clipboard preview stress count is outside the supported range.";
    }
    std::set<std::string_view> seen;
    for (const auto& item : fixture.items) {
        if (is_blank(item.id) || !seen.insert(item.id).second) {
            return "Clipboard preview item ids must be non-empty and unique.";
        }
        if (const auto& thumbnail = item.thumbnail;
            thumbnail &&
            (thumbnail->width == 0 || thumbnail->height == 0 || is_blank(thumbnail->label))) {
            return "Invalid thumbnail fixture for " + item.id + ".";
        }
    }
    if (!seen.contains(fixture.selected_id)) {
        return "Clipboard preview selectedId must refer to a fixture item.";
    }
    return std::nullopt;
}

ClipRecord make_row(const FixtureItem& item, std::string id, std::size_t position,
                    const std::string& content_hash) {
    ClipRecord row;
    row.id = std::move(id);
    row.kind = item.kind;
    row.title = item.title;
    row.body_text = item.text;
    row.file_paths = item.file_paths;
    row.is_top = item.is_top;
    row.sub_index = static_cast<std::int32_t>(position);
    row.create_time = item.create_time;
    row.update_time = item.create_time;
    row.source_process_name = item.source_process_name;
    row.description = item.description;
    row.content_hash = content_hash;
    return row;
}

}  // namespace

Expected<FixtureSource, std::string> load_preview_fixture(std::string_view text) {
    FixtureSource source;
    if (auto read = read_document(text, source, read_fixture); !read) {
        return std::unexpected(std::string(kFixtureParsePrefix) + read.error());
    }
    if (auto broken = broken_rule(source)) {
        return std::unexpected(std::move(*broken));
    }
    if (auto built = rebuild_fixture_rows(source, false, 0); !built) {
        return std::unexpected(std::move(built.error()));
    }
    return source;
}

Expected<void, std::string> rebuild_fixture_rows(FixtureSource& source, bool stress,
                                                 std::uint64_t count) {
    const std::uint64_t rows = stress ? count : source.items.size();
    if (rows > kPreviewFixtureRowLimit) {
        return std::unexpected("Preview fixture is limited to " +
                               std::to_string(kPreviewFixtureRowLimit) + " rows.");
    }
    const std::size_t items = source.items.size();
    if (rows > 0 && items == 0) {
        // Only a source that never passed validation can get here; there is nothing to cycle.
        return std::unexpected(std::string("Preview fixture has no items to make rows from."));
    }

    // One content hash per item: stress rows repeat the items.
    std::vector<std::string> hashes;
    hashes.reserve(items);
    for (const auto& item : source.items) {
        hashes.push_back(item.kind == ClipKind::FileClipItem
                             ? file_list_content_hash(item.file_paths)
                             : text_content_hash(item.text));
    }

    // The seed is reduced before the addition so that a seed near the 64-bit limit cannot
    // overflow it.
    const std::size_t first =
        stress && items > 0 ? static_cast<std::size_t>(source.stress.seed % items) : 0;
    std::vector<ClipRecord> made;
    made.reserve(static_cast<std::size_t>(rows));
    std::map<std::string, PreviewThumbnail> thumbnails;
    for (std::size_t i = 0; i < rows; ++i) {
        const std::size_t index = stress ? (first + i) % items : i;
        const FixtureItem& item = source.items[index];
        std::string id = stress ? item.id + "-stress-" + std::to_string(i) : item.id;
        if (item.thumbnail) {
            thumbnails.insert_or_assign(id, *item.thumbnail);
        }
        made.push_back(make_row(item, std::move(id), i, hashes[index]));
    }
    source.rows = std::move(made);
    source.thumbnails = std::move(thumbnails);
    return {};
}

}  // namespace qm
