#pragma once
// The command reference of the help page: the embedded command catalogue (a TypeScript module
// whose array `commandDocCatalogItems` lists the commands with their examples), its parse into
// JSON values, the search over it and the catalogue block the help page draws.

#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "core/util/json.h"
#include "ui/management/help_documents.h"

namespace qm {

// The entries, or the error text the block shows instead.
using CommandCatalog = std::variant<std::vector<Json>, std::string>;

// The embedded catalogue source of `edition`.
std::string_view embedded_command_catalog(help::HelpEdition edition);
// The embedded catalogue source of the UI language's edition.
std::string_view embedded_command_catalog();

// The declaration after "export const commandDocCatalogItems:" and its first "= [", its
// object-literal syntax turned into JSON (keys quoted, trailing commas dropped), parsed.
CommandCatalog parse_command_catalog(std::string_view source);

// The entry passes the query (trimmed, case-folded; empty matches every entry).
bool catalog_item_matches(const Json& entry, std::string_view query);

}  // namespace qm
