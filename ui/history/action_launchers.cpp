#include "ui/history/action_launchers.h"

#include <cstdint>
#include <optional>
#include <utility>

#include "ui/history/action_tasks.h"
#include "ui/history/clipboard_preview.h"

namespace qm {
namespace {

using uikit::App;
using uikit::Context;
using uikit::Window;

// The members' fixed parts.
struct Member {
    ActionNotice notice;
    bool reload_after_success = false;
};
constexpr Member kQuiet{};
constexpr Member kReloads{ActionNotice{}, true};

// Steps 2 to 4 of every launcher: the calls, the raised action sequence and the stamp; none
// (nothing changed) without a live host.
struct Started {
    ActionCalls calls;
    ActionLaunch launch;
};
std::optional<Started> start_action(ClipboardPreview& view, Window& window,
                                    Context<ClipboardPreview>& cx, Member member) {
    if (view.preview_mode())
        return std::nullopt;
    Started started{history_action_calls(view), {}};
    ++view.action_seq;
    started.launch.notice = member.notice;
    started.launch.reload_after_success = member.reload_after_success;
    started.launch.stamp = current_action_stamp(view, cx.app());
    started.launch.view = cx.weak_entity();
    started.launch.window = window.handle();
    return started;
}

// A launcher of a HistoryActionTask: `make_body(calls)` builds the body from the moved request.
template <class MakeBody>
void launch(ClipboardPreview& view, Window& window, Context<ClipboardPreview>& cx, Member member,
            MakeBody&& make_body) {
    std::optional<Started> started = start_action(view, window, cx, member);
    if (!started)
        return;
    ActionBody body = std::forward<MakeBody>(make_body)(std::move(started->calls));
    spawn_history_action_task(cx.app(), std::move(body), std::move(started->launch));
}

ActionNotice favorites_notice(std::uint64_t count) {
    return ActionNotice{ActionNoticeKind::Favorites, count};
}

}  // namespace

ActionCalls history_action_calls(const ClipboardPreview& view) {
    return ActionCalls{view.host_operations, view.item_operations};
}

void launch_delete_items(ClipboardPreview& view, Window& window, Context<ClipboardPreview>& cx,
                         std::vector<std::string> target_ids) {
    launch(view, window, cx, kReloads, [&](ActionCalls calls) -> ActionBody {
        return [calls = std::move(calls), ids = std::move(target_ids)] {
            return delete_items_body(calls, ids);
        };
    });
}

void launch_toggle_pins(ClipboardPreview& view, Window& window, Context<ClipboardPreview>& cx,
                        std::vector<std::string> target_ids) {
    launch(view, window, cx, kReloads, [&](ActionCalls calls) -> ActionBody {
        return [calls = std::move(calls), ids = std::move(target_ids)] {
            return toggle_pins_body(calls, ids);
        };
    });
}

void launch_favorite_items(ClipboardPreview& view, Window& window, Context<ClipboardPreview>& cx,
                           std::vector<std::string> target_ids) {
    const Member member{favorites_notice(target_ids.size()), false};
    launch(view, window, cx, member, [&](ActionCalls calls) -> ActionBody {
        return [calls = std::move(calls), ids = std::move(target_ids)] {
            return favorite_items_body(calls, ids);
        };
    });
}

void launch_split_lines(ClipboardPreview& view, Window& window, Context<ClipboardPreview>& cx,
                        std::string item_id) {
    launch(view, window, cx, kReloads, [&](ActionCalls calls) -> ActionBody {
        return [calls = std::move(calls), id = std::move(item_id)] {
            return split_lines_body(calls, id);
        };
    });
}

void launch_split_files(ClipboardPreview& view, Window& window, Context<ClipboardPreview>& cx,
                        std::string item_id) {
    launch(view, window, cx, kReloads, [&](ActionCalls calls) -> ActionBody {
        return [calls = std::move(calls), id = std::move(item_id)] {
            return split_files_body(calls, id);
        };
    });
}

void launch_remove_duplicates(ClipboardPreview& view, Window& window,
                              Context<ClipboardPreview>& cx) {
    const Member member{ActionNotice{ActionNoticeKind::Duplicates, 0}, true};
    launch(view, window, cx, member, [](ActionCalls calls) -> ActionBody {
        return [calls = std::move(calls)] { return remove_duplicates_body(calls); };
    });
}

void launch_copy_items(ClipboardPreview& view, Window& window, Context<ClipboardPreview>& cx,
                       ClipboardSessionSnapshot session, std::vector<std::string> target_ids) {
    launch(view, window, cx, kQuiet, [&](ActionCalls calls) -> ActionBody {
        return [calls = std::move(calls), ids = std::move(target_ids),
                session = std::move(session)] { return copy_items_body(calls, ids, session); };
    });
}

void launch_copy_as_gif(ClipboardPreview& view, Window& window, Context<ClipboardPreview>& cx,
                        ClipboardSessionSnapshot session, std::string item_id) {
    const Member member{ActionNotice{ActionNoticeKind::GifCopy, 1}, false};
    launch(view, window, cx, member, [&](ActionCalls calls) -> ActionBody {
        return [calls = std::move(calls), id = std::move(item_id), session = std::move(session)] {
            return copy_as_gif_body(calls, id, session);
        };
    });
}

void launch_pin_images(ClipboardPreview& view, Window& window, Context<ClipboardPreview>& cx,
                       ClipboardSessionSnapshot session, std::vector<std::string> target_ids,
                       std::string tool) {
    launch(view, window, cx, kQuiet, [&](ActionCalls calls) -> ActionBody {
        return
            [calls = std::move(calls), ids = std::move(target_ids), tool = std::move(tool),
             session = std::move(session)] { return pin_images_body(calls, ids, tool, session); };
    });
}

void launch_paste_items(ClipboardPreview& view, Window& window, Context<ClipboardPreview>& cx,
                        ClipboardPasteSession target, std::vector<std::string> target_ids,
                        std::string mode, bool plain) {
    launch(view, window, cx, kQuiet, [&](ActionCalls calls) -> ActionBody {
        return [calls = std::move(calls), ids = std::move(target_ids), mode = std::move(mode),
                target = std::move(target),
                plain] { return paste_items_body(calls, ids, mode, target, plain); };
    });
}

void launch_reveal_item(ClipboardPreview& view, Window& window, Context<ClipboardPreview>& cx,
                        SurfacePasteContext remembered, std::string item_id,
                        std::string reveal_target) {
    launch(view, window, cx, kQuiet, [&](ActionCalls calls) -> ActionBody {
        return [calls = std::move(calls), id = std::move(item_id),
                reveal = std::move(reveal_target), remembered = std::move(remembered)] {
            return reveal_item_body(calls, id, reveal, remembered);
        };
    });
}

void launch_lan_share(ClipboardPreview& view, Window& window, Context<ClipboardPreview>& cx,
                      std::vector<std::string> target_ids) {
    if (view.preview_mode())
        return;
    const std::uint64_t count = target_ids.size();
    // The LAN service has the job before the task exists; it runs to its end even when the
    // reply is dropped later.
    LanShareReply reply = view.live->operations->send_to_lan_devices(std::move(target_ids));
    ++view.action_seq;
    ActionLaunch started;
    started.stamp = current_action_stamp(view, cx.app());
    started.view = cx.weak_entity();
    started.window = window.handle();
    spawn_lan_share_wait_task(cx.app(), std::move(reply), count, std::move(started));
}

void launch_copy_item(ClipboardPreview& view, Window& window, Context<ClipboardPreview>& cx,
                      ClipboardSessionSnapshot session, std::string item_id) {
    launch(view, window, cx, kQuiet, [&](ActionCalls calls) -> ActionBody {
        return [calls = std::move(calls), id = std::move(item_id), session = std::move(session)] {
            return copy_item_body(calls, id, session);
        };
    });
}

void launch_paste_item(ClipboardPreview& view, Window& window, Context<ClipboardPreview>& cx,
                       ClipboardPasteSession target, std::string item_id) {
    launch(view, window, cx, kQuiet, [&](ActionCalls calls) -> ActionBody {
        return [calls = std::move(calls), id = std::move(item_id), target = std::move(target)] {
            return paste_item_body(calls, id, target);
        };
    });
}

void launch_toggle_pin(ClipboardPreview& view, Window& window, Context<ClipboardPreview>& cx,
                       std::string item_id) {
    launch(view, window, cx, kReloads, [&](ActionCalls calls) -> ActionBody {
        return [calls = std::move(calls), id = std::move(item_id)] {
            return toggle_pin_body(calls, id);
        };
    });
}

void launch_favorite_item(ClipboardPreview& view, Window& window, Context<ClipboardPreview>& cx,
                          std::string item_id) {
    const Member member{favorites_notice(1), true};
    launch(view, window, cx, member, [&](ActionCalls calls) -> ActionBody {
        return [calls = std::move(calls), id = std::move(item_id)] {
            return favorite_item_body(calls, id);
        };
    });
}

void launch_delete_item(ClipboardPreview& view, Window& window, Context<ClipboardPreview>& cx,
                        std::string item_id) {
    launch(view, window, cx, kReloads, [&](ActionCalls calls) -> ActionBody {
        return [calls = std::move(calls), id = std::move(item_id)] {
            return delete_item_body(calls, id);
        };
    });
}

void launch_open_item_path(ClipboardPreview& view, Window& window, Context<ClipboardPreview>& cx,
                           ClipboardSessionSnapshot session, std::string item_id,
                           std::string path) {
    launch(view, window, cx, kQuiet, [&](ActionCalls calls) -> ActionBody {
        return [calls = std::move(calls), id = std::move(item_id), path = std::move(path),
                session = std::move(session)] {
            return open_item_path_body(calls, id, path, session);
        };
    });
}

void launch_open_link(ClipboardPreview& view, Window& window, Context<ClipboardPreview>& cx,
                      ClipboardSessionSnapshot session, LinkTarget target) {
    launch(view, window, cx, kQuiet, [&](ActionCalls calls) -> ActionBody {
        return [calls = std::move(calls), target = std::move(target),
                session = std::move(session)] { return open_link_body(calls, target, session); };
    });
}

}  // namespace qm
