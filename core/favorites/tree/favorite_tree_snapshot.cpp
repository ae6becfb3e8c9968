/*
 * Turns a flat span of favorite records into the tree that readers show, as Json, as plain values
 * or as text, and into pages of a search. The three tree forms share one layout, which settles the
 * root items, child lists, counts and the place of each id, so they differ only in how rows are
 * built and joined. That layout views the records' own texts, so the records must not change or
 * move during a call. A search filters, sorts and only then cuts its page, so its total counts
 * every match.
 */
#include "core/favorites/tree/favorite_tree_snapshot.h"

#include <algorithm>
#include <array>
#include <limits>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "core/favorites/tree/favorite_tree_order.h"
#include "core/model/favor_item_views.h"
#include "core/model/launcher_action_data.h"
#include "core/search/matching/prepared_match.h"
#include "core/search/matching/text_match.h"
#include "core/util/json_params.h"
#include "core/util/numeric.h"
#include "core/util/parallel_chunks.h"
#include "core/util/text.h"

namespace qm {

namespace {

// Page length when the given take is unreadable, zero or negative.
constexpr std::int64_t kDefaultTake = 100;
// Upper bound of a page; a larger take is cut to it, not refused.
constexpr std::int64_t kMaxTake = 500;

// Wider than the test in is_top_level_folder, where an empty parentId still counts as a parent: a
// folder with an empty parentId is parentless here but not top-level there.
bool is_parentless(const FavorRecord& record) {
    return !record.parent_id || record.parent_id->empty();
}

template <typename Texts>
Json string_array(const Texts& texts) {
    Json array = Json::array();
    // Working on the underlying array lets the exact size be reserved up front.
    auto& values = array.get_ref<Json::array_t&>();
    values.reserve(texts.size());
    for (std::string_view text : texts) {
        values.emplace_back(std::string(text));
    }
    return array;
}

// The streaming twin of string_array: the same elements in the same order, without a Json value in
// between.
template <typename Texts>
void write_string_array(JsonWriter& out, const Texts& texts) {
    out.begin_array();
    for (std::string_view text : texts) {
        out.string(text);
    }
    out.end_array();
}

// Appends a member whose key the caller knows to be new (no search of the existing members).
void append_member(Json& object, std::string key, Json value) {
    // Members keep the order in which they are appended, and a key appended twice would stand in
    // the object twice.
    object.get_ref<Json::object_t&>().emplace_back(std::move(key), std::move(value));
}

// The number of records naming each id as their parentId (any text, the empty one included).
std::unordered_map<std::string_view, std::int32_t> count_children_by_parent(
    std::span<const FavorRecord> records) {
    std::unordered_map<std::string_view, std::int32_t> counts;
    counts.reserve(records.size());
    for (const FavorRecord& record : records) {
        if (record.parent_id) {
            std::int32_t& count = counts[*record.parent_id];
            // Stays at the largest value instead of overflowing, which is undefined for a signed
            // integer.
            if (count < std::numeric_limits<std::int32_t>::max()) {
                ++count;
            }
        }
    }
    return counts;
}

// build_favorite_children_map's lists, viewing the records' own texts, ordered by id byte-wise
// as the map is; `canonical` is in_canonical_order(records).
using ChildrenViews = std::vector<std::pair<std::string_view, std::vector<std::string_view>>>;

// Gives each id a slot in a vector, found again by hashing, and sorts only at the end. The slot
// numbers in `slot_of` and `listed` therefore hold only until that sort.
ChildrenViews children_views(std::span<const FavorRecord> records,
                             std::span<const FavorRecord* const> canonical) {
    std::unordered_map<std::string_view, std::size_t> slot_of;
    slot_of.reserve(records.size());
    ChildrenViews lists;
    lists.reserve(records.size());
    std::unordered_set<std::string_view> folders;
    for (const FavorRecord& record : records) {
        // The first sight of an id opens a new slot at the end: the ids a, b, a give slots 0, 1
        // and 0 again, and the second a then replaces the list in slot 0.
        const auto [slot, made] = slot_of.try_emplace(record.id, lists.size());
        if (made) {
            lists.emplace_back(record.id, std::vector<std::string_view>());
        }
        // Among records sharing an id the last one's list.
        lists[slot->second].second.assign(record.children.begin(), record.children.end());
        // One folder record among several sharing an id is enough to make that id a folder.
        if (record.is_folder) {
            folders.insert(record.id);
        }
    }
    // Membership per folder list, so that appending stays linear in the number of records.
    std::unordered_map<std::size_t, std::unordered_set<std::string_view>> listed;
    for (const FavorRecord* record : canonical) {
        if (!record->parent_id || !folders.contains(*record->parent_id)) {
            continue;
        }
        // Cannot throw, as each id in `folders` was given a slot in the loop above.
        const std::size_t slot = slot_of.at(*record->parent_id);
        // The reference stays valid because this loop adds no slot to `lists`; only the inner
        // lists grow.
        std::vector<std::string_view>& list = lists[slot].second;
        auto [members, made] = listed.try_emplace(slot);
        // Filled from the stored list at the folder's first use, so that a record listed there is
        // not appended again: a stored x, with x and y naming the folder, ends as x, y.
        if (made) {
            members->second.insert(list.begin(), list.end());
        }
        if (members->second.insert(record->id).second) {
            list.push_back(record->id);
        }
    }
    // Slots follow first sight, so the byte-wise order by id is made here. Each id stands once, so
    // the sort need not be stable.
    std::ranges::sort(lists, {}, &ChildrenViews::value_type::first);
    return lists;
}

// Places the top-level folders first and the other parentless records after them in canonical
// order, leaving out whatever some record lists as its child. A listed record thus appears beneath
// its parent only, even when it has no parentId of its own.
std::vector<std::string> ordered_root_items(std::span<const FavorRecord> records,
                                            std::span<const std::string> root_order,
                                            const ChildrenViews& children,
                                            std::span<const FavorRecord* const> canonical) {
    std::unordered_set<std::string_view> child_set;
    for (const auto& [id, list] : children) {
        // Takes in every list, also one stored on a record that is not a folder.
        child_set.insert(list.begin(), list.end());
    }
    std::vector<std::string> ordered = ordered_root_folders(records, root_order);
    std::erase_if(ordered, [&](const std::string& id) { return child_set.contains(id); });
    // Holds copies, because `ordered` grows below and views into its strings could dangle once it
    // reallocates.
    std::unordered_set<std::string> listed(ordered.begin(), ordered.end());
    // The parentless items, and folders whose parentId is the empty text, after the folders.
    for (const FavorRecord* record : canonical) {
        // The insert stands last, so that an id is marked only when it is really appended; it also
        // drops a second record with the same id.
        if (is_parentless(*record) && !child_set.contains(record->id) &&
            listed.insert(record->id).second) {
            ordered.push_back(record->id);
        }
    }
    return ordered;
}

// ---- search ----

// The query's forms, prepared once for every record of a search.
struct QueryMatcher {
    AnyTextQueryForms forms;
    // Used by plain_substring alone; any_text works from `forms`.
    std::string lowered;

    explicit QueryMatcher(std::string_view query)
        : forms(make_any_text_query_forms(query)), lowered(lower_case_chars(query)) {}

    // query_matches_any_text over the texts, in order.
    bool any_text(std::span<const std::string_view> texts) const {
        // Done in two passes: the views are taken only once `owned` has all its elements and will
        // not move them again.
        std::vector<OwnedTextForms> owned;
        owned.reserve(texts.size());
        for (std::string_view text : texts) {
            owned.push_back(make_text_forms(text));
        }
        std::vector<PreparedTextForms> views;
        views.reserve(owned.size());
        for (const OwnedTextForms& form : owned) {
            views.push_back(form.view());
        }
        // Lives for this one call, so nothing is carried over from one record's texts to the next.
        MatchMemo memo;
        return prepared_query_matches_any_text(forms, views, &memo);
    }
    // The braced list lives to the end of the caller's full expression, so the span over it holds
    // for the whole call.
    bool any_text(std::initializer_list<std::string_view> texts) const {
        return any_text(std::span(texts.begin(), texts.size()));
    }
    // The lower-cased text holds the lower-cased query as a plain substring.
    bool plain_substring(std::string_view text) const {
        // An empty query would be found in any text; search_favorite_records builds no matcher for
        // one.
        return lower_case_chars(text).find(lowered) != std::string::npos;
    }
};

// Which texts are searched depends on the record's kind. An absent body is read as an empty text,
// so the kinds that use it need no check of their own.
bool content_matches(const FavorRecord& record, const QueryMatcher& matcher) {
    const std::string_view body = record.body_text ? std::string_view(*record.body_text) : "";
    switch (record.kind) {
        case ClipKind::TextClipItem:
        case ClipKind::HtmlClipItem:
        case ClipKind::QQRichTextItem:
            return matcher.any_text({body});
        case ClipKind::FileClipItem: {
            const std::vector<std::string_view> paths(record.file_paths.begin(),
                                                      record.file_paths.end());
            return matcher.any_text(std::span<const std::string_view>(paths));
        }
        // Name and body go into one call, so they are matched as a group and not only each by
        // itself.
        case ClipKind::LinkClipItem:
        case ClipKind::StepClipItem:
            return matcher.any_text({std::string_view(record.name), body});
        // Commands are compared as one lower-cased piece of text, without the query forms: the
        // query "git P" is found in "Git push".
        case ClipKind::CmdClipItem:
            return matcher.plain_substring(body);
        case ClipKind::ActionClipItem: {
            // Action data that cannot be read has neither a title nor a description.
            const auto data = parse_action_item_data(body);
            if (!data) {
                return false;
            }
            return matcher.any_text(
                {std::string_view(data->title ? *data->title : ""),
                 std::string_view(data->description ? *data->description : "")});
        }
        // These kinds offer no content to search, so such a record can be found only by its name.
        case ClipKind::ImageClipItem:
        case ClipKind::FavoriteClipItem:
            return false;
    }
    // Reached only by a kind value outside the cases above.
    return false;
}

// Stops at the first hit: the content, then the name by the query forms, then the name as a plain
// substring. The name is thus searched for every kind, including those whose content never
// matches.
bool matches_query(const FavorRecord& record, const QueryMatcher& matcher) {
    return content_matches(record, matcher) || matcher.any_text({std::string_view(record.name)}) ||
           matcher.plain_substring(record.name);
}

// A value without a usable integer and a negative one both start at the first item: -5 gives 0,
// while 30 stays 30.
std::int64_t read_skip(const Json& value) {
    return std::max<std::int64_t>(integer_in_range<std::int64_t>(value).value_or(0), 0);
}

// Zero and -3 give 100, 20 stays 20, and 900 is cut to 500.
std::int64_t read_take(const Json& value) {
    // Has to come before the signed conversion, which has no value for an integer beyond its
    // range; the default of 100 would then be taken in place of the maximum.
    if (value.is_number_unsigned() && value.get<std::uint64_t>() > kMaxTake) {
        return kMaxTake;  // an integer above the signed range is still above 500
    }
    const std::optional<std::int64_t> take = integer_in_range<std::int64_t>(value);
    if (!take || *take <= 0) {
        return kDefaultTake;
    }
    return std::min(*take, kMaxTake);
}

}  // namespace

namespace {

// What both forms of the tree snapshot list, worked out once.
struct TreeLayout {
    // Ids of the parentless records, folders and items alike, sorted byte-wise; an id that several
    // records share is repeated.
    std::vector<std::string_view> root_items;
    ChildrenViews children;
    // Unlike `root_items`, this is in tree order, names an id once and leaves out ids that some
    // record lists as a child. It is also the one list here that owns its texts.
    std::vector<std::string> ordered_roots;
    // One row per id at its first place, holding the row of its last record.
    std::unordered_map<std::string_view, std::int32_t> counts;
    // For the ids a, b, a this gives place 2 for a and 1 for b, while `first_places` is 0, 1: the
    // row of a comes first but is read from place 2.
    std::unordered_map<std::string_view, std::size_t> last_of_id;
    std::vector<std::size_t> first_places;

    // `place` may be any place that holds the id. An id that no record names as its parent has no
    // entry in `counts` and gets 0. The method only reads, which lets several workers call it at
    // once.
    FavorItemDto row_at(std::span<const FavorRecord> records, std::size_t place) const {
        const FavorRecord& last = records[last_of_id.at(records[place].id)];
        const auto count = counts.find(records[place].id);
        return build_favor_item_dto(last, count == counts.end() ? 0 : count->second);
    }
};

// The result views the texts of `records` and must not outlive them.
TreeLayout lay_out_tree(std::span<const FavorRecord> records,
                        std::span<const std::string> root_order) {
    TreeLayout layout;
    for (const FavorRecord& record : records) {
        if (is_parentless(record)) {
            layout.root_items.push_back(record.id);
        }
    }
    std::ranges::stable_sort(layout.root_items);

    // Sorted once and handed to both steps below, so that child lists and root items follow the
    // same order.
    const std::vector<const FavorRecord*> canonical = in_canonical_order(records);
    layout.children = children_views(records, canonical);
    layout.ordered_roots = ordered_root_items(records, root_order, layout.children, canonical);

    layout.counts = count_children_by_parent(records);
    layout.last_of_id.reserve(records.size());
    for (std::size_t i = 0; i < records.size(); ++i) {
        // Later records overwrite earlier ones, which leaves the last place of each id.
        layout.last_of_id[records[i].id] = i;
    }
    layout.first_places.reserve(layout.last_of_id.size());
    std::unordered_set<std::string_view> written;
    written.reserve(layout.last_of_id.size());
    for (std::size_t i = 0; i < records.size(); ++i) {
        if (written.insert(records[i].id).second) {
            layout.first_places.push_back(i);
        }
    }
    return layout;
}

}  // namespace

Json build_favorite_tree(std::span<const FavorRecord> records,
                         std::span<const std::string> root_order, std::string drag_revision) {
    const TreeLayout layout = lay_out_tree(records, root_order);
    // The rows are independent of each other, so they are built on scoped workers and then
    // appended in order.
    std::vector<Json> rows = map_chunks_in_order(
        std::span<const std::size_t>(layout.first_places), usable_processor_count(),
        [&](std::size_t place) { return favor_item_dto_to_json(layout.row_at(records, place)); });
    Json items = Json::object();
    items.get_ref<Json::object_t&>().reserve(layout.first_places.size());
    for (std::size_t i = 0; i < layout.first_places.size(); ++i) {
        // Meets append_member's condition, as `first_places` names each id once. `rows` runs
        // parallel to it, so index i means the same id in both.
        append_member(items, records[layout.first_places[i]].id, std::move(rows[i]));
    }

    Json children_by_id = Json::object();
    children_by_id.get_ref<Json::object_t&>().reserve(layout.children.size());
    for (const auto& [id, list] : layout.children) {
        append_member(children_by_id, std::string(id), string_array(list));
    }

    // The members go in the same order as in write_favorite_tree, whose text has to equal this
    // value's dump.
    Json tree = Json::object();
    append_member(tree, "rootItems", string_array(layout.root_items));
    append_member(tree, "items", std::move(items));
    append_member(tree, "orderedRootItems", string_array(layout.ordered_roots));
    append_member(tree, "childrenById", std::move(children_by_id));
    append_member(tree, "dragRevision", Json(std::move(drag_revision)));
    return tree;
}

FavoriteTreeRows build_favorite_tree_rows(std::span<const FavorRecord> records,
                                          std::span<const std::string> root_order,
                                          std::string drag_revision) {
    // Not const, unlike in the other two forms, so that the ordered roots can be moved out below.
    TreeLayout layout = lay_out_tree(records, root_order);
    FavoriteTreeRows tree;
    tree.root_items.assign(layout.root_items.begin(), layout.root_items.end());
    // Each row may ask the file system about a file favorite's path, so they are built on
    // scoped workers, as for the other forms.
    tree.items = map_chunks_in_order(
        std::span<const std::size_t>(layout.first_places), usable_processor_count(),
        [&](std::size_t place) { return layout.row_at(records, place); });
    tree.ordered_root_items = std::move(layout.ordered_roots);
    tree.children_by_id.reserve(layout.children.size());
    for (const auto& [id, list] : layout.children) {
        // Copied out of the views, so that the child lists do not depend on the records once the
        // call is over.
        tree.children_by_id.emplace_back(std::string(id),
                                         std::vector<std::string>(list.begin(), list.end()));
    }
    tree.drag_revision = std::move(drag_revision);
    return tree;
}

// The rows become finished text first and are spliced in as one piece, so the workers share that
// part while a single writer lays out the rest in order.
void write_favorite_tree(std::string& out, std::span<const FavorRecord> records,
                         std::span<const std::string> root_order,
                         std::string_view drag_revision) {
    const TreeLayout layout = lay_out_tree(records, root_order);
    // Each worker writes the rows of its run of ids as one text, each row after its key.
    std::vector<std::string> rows = map_chunks_in_order(
        std::span<const std::size_t>(layout.first_places), usable_processor_count(),
        [&](std::size_t place) {
            std::string text;
            JsonWriter row(text);
            // This object is opened and not closed: the brace gives the writer a place for a key,
            // and the joining step below takes it off again.
            row.begin_object().key(records[place].id);
            write_favor_item_dto(row, layout.row_at(records, place));
            return text;
        });
    std::string items;
    // Starts at 2 for the outer braces. Each row loses its opening brace and gains at most one
    // comma, so the sum is enough: rows of 10 and 12 bytes reserve 24 and use 23.
    std::size_t size = 2;
    for (const std::string& row : rows) {
        size += row.size();
    }
    items.reserve(size);
    items.push_back('{');
    for (std::size_t i = 0; i < rows.size(); ++i) {
        // A row's text is `{"key":{...}`: its member without the brace that opened it.
        if (i > 0) {
            items.push_back(',');
        }
        items.append(std::string_view(rows[i]).substr(1));
    }
    items.push_back('}');
    // `items` now holds all the row texts, so they are released before `out` grows.
    rows.clear();

    // The extra eighth is an estimate for the id lists; `out` still grows by itself if they need
    // more. What it already held stays in front.
    out.reserve(out.size() + items.size() + items.size() / 8);
    JsonWriter tree(out);
    tree.begin_object();
    write_string_array(tree.key("rootItems"), layout.root_items);
    // Goes in unchecked as finished JSON, so `items` must be a complete object by now.
    tree.key("items").raw(items);
    tree.key("orderedRootItems").string_array(layout.ordered_roots);
    tree.key("childrenById").begin_object();
    for (const auto& [id, list] : layout.children) {
        write_string_array(tree.key(id), list);
    }
    tree.end_object();
    tree.key("dragRevision").string(drag_revision);
    tree.end_object();
}

// Starts from the default values and overwrites only what the request gives in a usable form, so
// there is no error to return.
FavoriteSearchParams read_favorite_search_params(const Json& params) {
    FavoriteSearchParams read;
    if (!params.is_object()) {
        return read;
    }
    // A blank query ends up empty, which search_favorite_records takes as no text filter.
    read.query = trimmed_string_member(params, "query").value_or("");
    // A blank or non-text parentId means no folder filter, not a search for records without a
    // parent.
    read.parent_id = trimmed_string_member(params, "parentId");
    if (const Json* skip = json_member(params, "skip")) {
        read.skip = read_skip(*skip);
    }
    if (const Json* take = json_member(params, "take")) {
        read.take = read_take(*take);
    }
    if (const Json* projection = json_member(params, "projection");
        projection && projection->is_string()) {
        // Letter case is ignored, so "idsMatch" selects it too; any other text keeps full items.
        read.ids_projection =
            equals_ascii_ci(projection->get_ref<const std::string&>(), "idsmatch");
    }
    return read;
}

Json search_favorite_records(std::span<const FavorRecord> records,
                             const FavoriteSearchParams& params) {
    // Stays empty without a query, and the text test below then passes every item.
    std::optional<QueryMatcher> matcher;
    if (!params.query.empty()) {
        matcher.emplace(params.query);
    }
    std::vector<const FavorRecord*> passing;
    for (const FavorRecord& record : records) {
        if (record.is_folder) {
            continue;
        }
        // Compares two optionals: a record without a parentId differs from any given parent and is
        // left out.
        if (params.parent_id && record.parent_id != params.parent_id) {
            continue;
        }
        // The costliest test stands last, so that records of other folders are never matched
        // against the query.
        if (matcher && !matches_query(record, *matcher)) {
            continue;
        }
        passing.push_back(&record);
    }
    // Latest update first, then latest creation, then lowest subIndex. Records equal in all three
    // keep their given order, so pages read one after another from the same records neither repeat
    // nor lose one.
    std::ranges::stable_sort(passing, [](const FavorRecord* a, const FavorRecord* b) {
        if (a->update_time != b->update_time) {
            return a->update_time > b->update_time;
        }
        if (a->create_time != b->create_time) {
            return a->create_time > b->create_time;
        }
        return a->sub_index < b->sub_index;
    });

    const auto total = static_cast<std::int64_t>(passing.size());
    // A skip past the end is held to the total, which keeps the span in range and the page empty.
    // Of 7 matches, skip 5 and take 4 give first 5 and length 2.
    const std::int64_t first = std::min(params.skip, total);
    const std::int64_t length = std::min(params.take, total - first);
    const auto page = std::span(passing).subspan(static_cast<std::size_t>(first),
                                                 static_cast<std::size_t>(length));

    Json items = Json::array();
    Json hits = Json::array();
    for (const FavorRecord* record : page) {
        // Fills one of the two arrays; the other still goes into the reply, empty.
        if (params.ids_projection) {
            Json hit = Json::object();
            append_member(hit, "id", Json(record->id));
            hits.push_back(std::move(hit));
        } else {
            items.push_back(favor_item_dto_to_json(
                build_favor_item_dto(*record, saturate_int32(record->children.size()))));
        }
    }
    Json reply = Json::object();
    append_member(reply, "items", std::move(items));
    append_member(reply, "hits", std::move(hits));
    append_member(reply, "total", Json(total));
    append_member(reply, "skip", Json(params.skip));
    append_member(reply, "take", Json(params.take));
    // Of 250 matches, skip 100 and take 100 reach 200, so there is more and the next skip is 200.
    // With a skip beyond the end the length is 0, nothing more is reported and the next skip
    // equals the given one.
    append_member(reply, "hasMore", Json(params.skip + length < total));
    append_member(reply, "nextSkip", Json(params.skip + length));
    return reply;
}

// Prefers the first folder that has something in it and falls back on the first folder of all;
// null when there is no folder. The result points into `records`.
const FavorRecord* pick_default_favorite_folder(std::span<const FavorRecord> records) {
    std::unordered_set<std::string_view> named_parents;
    for (const FavorRecord& record : records) {
        if (record.parent_id) {
            named_parents.insert(*record.parent_id);
        }
    }
    const FavorRecord* first_folder = nullptr;
    for (const FavorRecord& record : records) {
        if (!record.is_folder) {
            continue;
        }
        // Either side of the relation counts: the folder's own stored list, or a record that names
        // it as parent while the list is empty.
        if (!record.children.empty() || named_parents.contains(record.id)) {
            return &record;
        }
        // Remembered while the search goes on, as a later folder with contents still wins over it.
        if (first_folder == nullptr) {
            first_folder = &record;
        }
    }
    return first_folder;
}

}  // namespace qm
