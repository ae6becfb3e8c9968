#pragma once
// The favorites page's remembered state in its own JSON file,
// "stow-lark-favorites-view-state.json" in the configuration folder (the data root, beside
// "stow-lark-ui-preferences.json"). It is read once in the background when the view is made,
// written in the background 100 ms after the last change that moved the published revision past
// the one last written, and once more when the program quits. A write goes to a temporary file
// beside the target, is flushed and then moved over it, so the file is never half written. A
// file that cannot be read (damaged, too large, newer) is reported once and left alone: nothing
// is written while the program runs.

#include <cstddef>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

#include "core/util/expected.h"
#include "ui/favorites/favorites_view_state.h"

namespace qm {

namespace uikit {
class App;
}  // namespace uikit

inline constexpr std::string_view kFavoritesViewStateFileName =
    "stow-lark-favorites-view-state.json";
inline constexpr std::size_t kFavoritesViewStateMaxBytes = 1048576;

// The layout's name in the file ("sidebar-list", "tree", "sidebar-tree", "list").
std::string_view favorites_layout_file_name(std::uint8_t layout);

// The written form: two-space indentation, keys in their fixed order, absent values as null.
Expected<std::string, std::string> favorites_view_state_to_text(const FavoritesViewState& state);
// Reads the text (not yet sanitised, the version not yet checked): unknown keys skipped,
// missing ones defaulted; a repeated key, a wrong type, an unknown layout name, a number out of
// range or trailing text fail with the reader's description.
Expected<FavoritesViewState, std::string> parse_favorites_view_state(std::string_view text);

// The store of the file in `config_folder`: the default record when there is no file, else
// the file's record, sanitised; the error text when it cannot be used.
Expected<std::shared_ptr<FavoritesViewStateStore>, std::string> load_favorites_view_state(
    const std::filesystem::path& config_folder);

// Writes the published record while it is newer than the file; true when a file was written.
// Blocking: run it on the background executor.
Expected<bool, std::string> save_favorites_view_state(FavoritesViewStateStore& store);

// Installs a finished load in the view: the store and record (or the error as the notice), the
// folder, the sidebar's open folders, the folder's context; then the first reload.
void apply_loaded_favorites_view_state(
    NativeFavoritesView& view,
    Expected<std::shared_ptr<FavoritesViewStateStore>, std::string> result, uikit::Window& window,
    uikit::Context<NativeFavoritesView>& cx);

// Publishes the view's state and, when it is newer than the file, saves it 100 ms later (a
// later call replaces the waiting save). Called after every change of layout, display, folder,
// selection, expansion or scroll position.
void queue_favorites_view_state_save(NativeFavoritesView& view,
                                     uikit::Context<NativeFavoritesView>& cx);

// Made by the view at creation: starts the load of the file in the background.
void start_favorites_view_state(NativeFavoritesView& view, uikit::Window& window,
                                uikit::Context<NativeFavoritesView>& cx);

// For the save the quit waits for: publishes what the view shows now and gives the store to
// save_favorites_view_state in the background.
std::shared_ptr<FavoritesViewStateStore> favorites_view_state_for_exit(NativeFavoritesView& view);

}  // namespace qm
