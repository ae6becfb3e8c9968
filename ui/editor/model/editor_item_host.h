#pragma once
// What an editor window's work on one item asks of the host: the edit session, the reads of the
// item's detail, stored image and a folder's children, the notices that tell the history window
// that editing runs, and the writes of the write worker. Declared here, with the session and the
// worker that call it; ui/app implements it over the host's own operations (the window's wider
// host, EditorHost, extends it). Every call may take the host lock itself: call it without locks
// held. The calls that read or write items block and belong off the UI thread.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/config/window_state_files.h"
#include "core/util/expected.h"
#include "core/util/json.h"
#include "ui/editor/model/editor_types.h"

namespace qm {

class EditorItemHost {
public:
    virtual ~EditorItemHost() = default;

    // A new edit session: the host's reply (its "sessionId" names the session).
    virtual Json create_edit_session() const = 0;
    // Gives the session back; the failure's text otherwise.
    virtual Expected<void, std::string> delete_edit_session(std::string_view session_id) const = 0;

    // The item's detail object, or the host's error text.
    virtual Expected<Json, std::string> item_detail(const EditorItemKey& key) const = 0;
    // An image item's stored file; none when it cannot be read.
    virtual std::optional<std::vector<std::uint8_t>> item_image(const EditorItemKey& key) const = 0;
    // The favorites of the params object's "ids", as the host answers them, or its error text.
    virtual Expected<Json, std::string> favorite_items_by_ids(const Json& params) const = 0;

    // The host command `command` (the history window's chrome notice), the host's reply.
    virtual Json host_command(const Json& command) const = 0;
    // The window-state command `command` with its flag for `surface`, the host's reply.
    virtual Json window_state_command(WindowStateStore& window_states, std::string_view command,
                                      bool value, std::string_view surface) const = 0;

    // The updates of one item, with the updated detail object or the error text: a history
    // item's patch, a favorite's update, and a history item's draft kept as a new item.
    virtual Expected<Json, std::string> patch_clip_item(const Json& request) const = 0;
    virtual Expected<Json, std::string> update_favorite_item(const Json& request) const = 0;
    virtual Expected<Json, std::string> keep_clip_edit_as_new_item(const Json& request) const = 0;
    // Shows the host's warning toast with `message`.
    virtual void show_warning_toast(std::string_view message) const = 0;
};

}  // namespace qm
