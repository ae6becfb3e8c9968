/*
 * Builds a ClipRecord from a stored FavorRecord field by field, and refuses the two sorts of
 * favorite that have no clip form.
 */
#include "core/favorites/conversions/favorite_clip_items.h"

namespace qm {

Expected<ClipRecord, std::string> favorite_as_clip_item(const FavorRecord& favorite) {
    // Both refusals carry the same text, so a caller cannot tell a folder from a favorites entry
    // by it.
    if (favorite.is_folder || favorite.kind == ClipKind::FavoriteClipItem) {
        return std::unexpected(std::string(kFavoriteNotFoundText));
    }
    // Fields not assigned below keep ClipRecord's own defaults, so a field added to both records
    // has to be copied here by hand.
    ClipRecord clip;
    clip.id = favorite.id;
    clip.kind = favorite.kind;
    clip.title = favorite.name;
    clip.body_text = favorite.body_text;
    clip.html_data = favorite.html_data;
    clip.html_source_url = favorite.html_source_url;
    clip.qq_rich_text = favorite.qq_rich_text;
    clip.image_path = favorite.image_path;
    clip.file_paths = favorite.file_paths;
    clip.source_process_name =
        favorite.source_process_name.empty() ? std::string("favor") : favorite.source_process_name;
    // An empty body text still counts as a text: only an absent one falls back to the paths.
    clip.content_hash = favorite.body_text ? text_content_hash(*favorite.body_text)
                                           : file_list_content_hash(favorite.file_paths);
    clip.execute_param = favorite.execute_param;
    clip.create_time = favorite.create_time;
    clip.update_time = favorite.update_time;
    clip.sub_index = favorite.sub_index;
    return clip;
}

}  // namespace qm
