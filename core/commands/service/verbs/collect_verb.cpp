/*
 * Turns a collect request into a favorite draft and leads the history window to it.
 * run_collect_verb settles the kind and has collect_item build a record from the request's text or
 * from the host's CollectSources, and only once the draft is stored does it set the route, call
 * for the window and queue the event. collect_item has three outcomes: an error, an empty optional
 * when a toast has already answered the user, or a record. ForegroundPageCollectSources supplies
 * the selection and the page from the window in front, and builds its clip through
 * capture_snapshot_item.
 */
#include "core/commands/service/verbs/collect_verb.h"

#include <utility>

#include "core/clipboard/capture/capture_item.h"
#include "core/commands/service/host_toast.h"
#include "core/commands/service/selection/selection_text_actions.h"
#include "core/config/ui_language/process_ui_language.h"
#include "core/host/host_core.h"
#include "core/host/host_events.h"
#include "core/input/routing/input_routing_state.h"
#include "core/model/favor_record.h"
#include "core/shell/bookmarks/browser_tabs.h"
#include "core/util/text.h"

namespace qm {
namespace {

FavorRecord new_favorite(ClipKind kind, std::string name, std::string body) {
    FavorRecord item = new_favor_record(kind, std::nullopt);
    item.name = std::move(name);
    item.body_text = std::move(body);
    return item;
}

// The item a kind collects; none when the kind answered on its own (the reply is then set).
Expected<std::optional<FavorRecord>, std::string> collect_item(const HostCore& host,
                                                               const verbs::Collect& request,
                                                               const std::string& kind) {
    // Dereferenced before the kind is looked at, so the host's collect sources must be set for
    // every kind, "text" included.
    const CollectSources& sources = *host.services->collect_sources;
    // Kinds are compared exactly: "Clip" matches no branch and ends in the error at the bottom.
    if (kind == "clip" || kind == "clipboard") {
        QM_ASSIGN_OR_RETURN(const std::optional<ClipRecord> clip,
                            sources.capture_selection_item(host));
        // No clip is not a failure: the user gets a toast and the empty result makes the verb
        // answer ok without a draft.
        if (!clip) {
            show_host_toast(host, process_ui_text("无法生成待收藏的条目。", "Nothing to collect."),
                            "warning", process_ui_text("收藏", "Collect"), kAlertToastDurationMs);
            return std::optional<FavorRecord>();
        }
        FavorRecord item = new_favorite_from_clip(*clip, std::nullopt);
        // A title in the request replaces the name the conversion from the clip gave; an empty one
        // keeps that name.
        if (!request.title.empty()) {
            item.name = request.title;
        }
        return std::optional<FavorRecord>(std::move(item));
    }
    if (kind == "text") {
        // Without a title the text names itself: data "abc" gives a favorite with both name and
        // body "abc".
        return std::optional<FavorRecord>(
            new_favorite(ClipKind::TextClipItem,
                         request.title.empty() ? request.data : request.title, request.data));
    }
    if (kind == "link") {
        QM_ASSIGN_OR_RETURN(const Json reply, sources.current_browser_tab(host));
        const std::optional<BrowserTab> tab = parse_browser_tab(reply);
        if (!tab) {
            return std::unexpected(open_tabs_unavailable_text());
        }
        // The page's title becomes the name and its URL the body; the request's title is not
        // consulted for this kind.
        FavorRecord item = new_favorite(ClipKind::LinkClipItem, tab->title, tab->url);
        item.icon = tab->icon;
        return std::optional<FavorRecord>(std::move(item));
    }
    if (kind == "file") {
        show_host_toast(
            host, process_ui_text("collect file 尚未实现。", "collect file is not available yet."),
            "info", process_ui_text("收藏文件", "Collect file"), std::nullopt);
        return std::optional<FavorRecord>();
    }
    if (kind == "icon") {
        show_host_toast(
            host,
            process_ui_text("图标收藏请在 Ulvoran 插件（Galvorine）内执行 collect icon。",
                            "To collect an icon, run collect icon in the Ulvoran plug-in "
                            "(Galvorine)."),
            "info", process_ui_text("收藏图标", "Collect icon"), std::nullopt);
        return std::optional<FavorRecord>();
    }
    // Reached by a kind no branch takes: "video" answers "collect verb parse errors: video".
    return std::unexpected("collect verb parse errors: " + kind);
}

}  // namespace

std::optional<ClipRecord> capture_snapshot_item(const HostCore& host,
                                                const ClipboardSnapshot& snapshot) {
    CaptureContext context{.image_folder = host.layout->image_temp,
                           .services = *host.services->capture_services};
    {
        // All three settings are read under one hold, so they belong to the same moment. The block
        // ends the hold before build_capture_item does its work.
        const auto state = host.state->lock();
        context.ignore_white_space = state->clip_config.ignore_white_space;
        context.record_steps = state->clip_config.collect_ulvoran_steps;
        context.text_expression = state->clip_config.text_process_expression;
    }
    return build_capture_item(snapshot, context);
}

ForegroundPageCollectSources::ForegroundPageCollectSources(
    std::shared_ptr<const platform::WindowSystem> windows,
    std::shared_ptr<const platform::WindowDescriptions> descriptions)
    : windows_(std::move(windows)), descriptions_(std::move(descriptions)) {}

Expected<std::optional<ClipRecord>, std::string>
ForegroundPageCollectSources::capture_selection_item(const HostCore& host) const {
    QM_ASSIGN_OR_RETURN(const InputTarget target, resolve_selection_target(host, 0));
    QM_ASSIGN_OR_RETURN(const std::optional<SelectionPayload> copied,
                        copy_selection_payload(host, target));
    // An empty result means that nothing was copied; errors of the two steps above have already
    // left through the error side.
    if (!copied) {
        return std::optional<ClipRecord>();
    }
    return capture_snapshot_item(host, copied->snapshot);
}

Expected<Json, std::string> ForegroundPageCollectSources::current_browser_tab(
    const HostCore& host) const {
    // Without either service, or without a description of the window below, the answer is the one
    // a process without collect sources gives.
    if (!windows_ || !descriptions_) {
        return unavailable_.current_browser_tab(host);
    }
    const auto described = descriptions_->describe_window(windows_->foreground_window());
    if (!described) {
        return unavailable_.current_browser_tab(host);
    }
    return Json{{"title", described->title}, {"className", described->class_name}};
}

Expected<Json, std::string> run_collect_verb(const HostCore& host, const verbs::Collect& request,
                                             const std::optional<RunContext>&) {
    // An empty kind means "clip", and the reply and the event then say "clip" too. "clipboard"
    // takes the same path but is reported as "clipboard".
    const std::string kind = request.kind.empty() ? std::string("clip") : request.kind;
    QM_ASSIGN_OR_RETURN(const std::optional<FavorRecord> item, collect_item(host, request, kind));
    if (!item) {
        return merge_ok_reply(Json::object());
    }
    QM_ASSIGN_OR_RETURN(const std::string draft_id,
                        host.services->favorites->create_collect_draft(*item));
    // The draft has to exist first because the route carries its id: id "7" gives
    // "/favorites/new?draftId=7". The lock is a temporary that ends with this statement, so the
    // window call below runs without it.
    host.state->lock()->surface_routes[std::string(kHistorySurface)] =
        "/favorites/new?draftId=" + draft_id;
    // No automatic run and no target window are passed, whatever the run context says. A failure
    // returns before the event is queued, with the draft and the route already stored.
    QM_TRY(host.services->surface_commands->remember_paste_target(host, false, false, 0));
    {
        auto state = host.state->lock();
        push_host_event(*state->events, "collectDraft",
                        Json{{"draftId", draft_id}, {"kind", kind}});
    }
    return merge_ok_reply(Json{{"draftId", draft_id}, {"kind", kind}});
}

}  // namespace qm
