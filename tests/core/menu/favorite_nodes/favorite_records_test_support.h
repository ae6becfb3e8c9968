/*
 * Fills in-memory favorite records for tests, setting the fields passed as arguments and leaving
 * the others at their FavorRecord defaults. The text helper goes through the general item helper,
 * so a change there reaches both.
 */
#pragma once
// Small favorites for the favorites and root tests: folders and items by id and parent.

#include <optional>
#include <string>
#include <utility>

#include "core/model/favor_record.h"

namespace qm::favorite_nodes_test {

inline FavorRecord folder(std::string id, std::optional<std::string> parent,
                          std::string name = "") {
    FavorRecord record;
    record.id = std::move(id);
    record.parent_id = std::move(parent);
    record.is_folder = true;
    record.kind = ClipKind::FavoriteClipItem;
    record.name = std::move(name);
    return record;
}

// is_folder is not touched here and keeps its default. An omitted body stays nullopt, which
// differs from passing an empty string.
inline FavorRecord item(std::string id, std::optional<std::string> parent, ClipKind kind,
                        std::optional<std::string> body = std::nullopt, std::string name = "") {
    FavorRecord record;
    record.id = std::move(id);
    record.parent_id = std::move(parent);
    record.kind = kind;
    record.body_text = std::move(body);
    record.name = std::move(name);
    return record;
}

inline FavorRecord text(std::string id, std::optional<std::string> parent, std::string body) {
    return item(std::move(id), std::move(parent), ClipKind::TextClipItem, std::move(body));
}

}  // namespace qm::favorite_nodes_test
