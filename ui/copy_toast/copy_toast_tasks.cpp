/*
 * Runs the slow work of a toast card away from the UI thread and applies the results to the
 * overlay. A start function looks the card up, captures a reference to it with copies of what the
 * work needs, and spawns a coroutine that keep_toast_task holds. The coroutine awaits a background
 * job, then enters the overlay through its weak entity handle and calls the matching apply
 * function. That function looks the card up again, because it may have left or the presentation
 * may have ended during the wait. Results tied to the text colour or to a content generation are
 * also compared with the overlay's present state before they replace pictures.
 */
#include "ui/copy_toast/copy_toast_tasks.h"

#include <chrono>
#include <utility>
#include <vector>

#include "core/config/ui_language/process_ui_language.h"
#include "core/shell/icons/file_icons.h"
#include "core/util/utf.h"
#include "ui/content/icon_sources.h"
#include "ui/content/row_content_cache.h"
#include "ui/copy_toast/copy_toast_card.h"
#include "uikit/app.h"
#include "uikit/executor.h"
#include "uikit/task.h"

namespace qm {
namespace {

// The background jobs keep the window's host interface alive for as long as they run.
using WindowHostHandle = std::shared_ptr<const CopyToastWindowHost>;

using Clock = std::chrono::steady_clock;
using OverlayContext = uikit::Context<CopyToastOverlay>;

// The returned view points into the string stored in `object`, so it is valid only while that
// object lives unchanged. Callers that keep the text copy it into a std::string.
std::optional<std::string_view> task_text_member(const Json& object, std::string_view key) {
    if (!object.is_object())
        return std::nullopt;
    const auto found = object.find(key);
    if (found == object.end() || !found->is_string())
        return std::nullopt;
    return std::string_view(found->get_ref<const std::string&>());
}

// A null flag counts as dead, so a caller may dereference both flags once this returned true. The
// answer can be outdated a moment later: it saves workers useless effort, but does not replace the
// check made when a result is applied.
bool flags_live(const ToastFlag& presentation, const ToastFlag& alive) {
    return presentation && presentation->load() && alive && alive->load();
}

// The content's pictures become the card's: leased, the earlier lease handed back.
void adopt_content_resources(CopyToastOverlay& overlay, ToastCard& card, ContentResources resources,
                             const std::string& color, uikit::App& app) {
    // The new lease is taken before the earlier one is handed back, so a picture found in both
    // sets stays leased throughout. It must also come before `resources` is moved from below.
    ImageLeaseHandle lease =
        retain_image_holders(overlay.holders, content_image_holders(resources));
    if (card.content_lease)
        spawn_native_content_task(std::move(card.content_lease), app);
    card.content_resources = std::move(resources);
    card.content_lease = std::move(lease);
    card.prepared_color = color;
}

// The parameters are taken by value because the coroutine goes on after its caller has returned;
// references to the caller's variables would dangle after the first suspension.
uikit::Task<void> preview_task(uikit::WeakEntity<CopyToastOverlay> self, ToastCardRef ref,
                               ToastImageReference reference, std::string color,
                               WindowHostHandle host, std::shared_ptr<HolderRegistry> holders,
                               uikit::AsyncApp cx) {
    // `ref` is copied into the job, not moved, because the apply step after the await needs it
    // too. The colour can be moved: a finished preview is applied whatever the text colour is by
    // then.
    auto job = [host = std::move(host), ref, reference = std::move(reference),
                color = std::move(color), holders = std::move(holders)] {
        return load_toast_card_preview(*host, ref.presentation, ref.alive, reference, color,
                                       holders);
    };
    uikit::BackgroundTask<std::optional<CardPreview>> pending =
        cx.app().background().spawn(std::move(job));
    std::optional<CardPreview> preview = co_await pending;
    (void)self.update(cx.app(), [&](CopyToastOverlay& overlay, OverlayContext& ocx) {
        apply_card_preview(overlay, ref, std::move(preview), ocx);
    });
}

uikit::Task<void> item_task(uikit::WeakEntity<CopyToastOverlay> self, ToastCardRef ref,
                            CardQuickActionsJob job, WindowHostHandle host, uikit::AsyncApp cx) {
    // Copied before `job` is moved into the worker; the apply step compares this starting colour
    // with the one in use when the result arrives.
    const std::string color = job.color;
    auto work = [host = std::move(host), job = std::move(job)] {
        return compute_card_quick_actions(*host, job);
    };
    uikit::BackgroundTask<CardQuickActions> pending = cx.app().background().spawn(std::move(work));
    CardQuickActions outcome = co_await pending;
    (void)self.update(cx.app(), [&](CopyToastOverlay& overlay, OverlayContext& ocx) {
        apply_card_quick_actions(overlay, ref, color, std::move(outcome), ocx);
    });
}

// `generation` is carried through unchanged, so that apply_card_icons can tell whether a newer
// content job was started for the card while this one ran.
uikit::Task<void> icon_task(uikit::WeakEntity<CopyToastOverlay> self, ToastCardRef ref,
                            ItemContentModel content, std::string color, std::uint64_t generation,
                            WindowHostHandle host, uikit::AsyncApp cx) {
    auto work = [host = std::move(host), ref, content = std::move(content), color] {
        const std::shared_ptr<const FileIconLoader> icons = host->file_icons();
        // Giving up yields empty resources, not an error. If the card is still current and nothing
        // newer replaced the job, the empty set is adopted like a normal result and the card's
        // pending colour is cleared.
        if (!flags_live(ref.presentation, ref.alive) || !icons)
            return ContentResources{};
        return load_card_content_resources(*ref.presentation, *ref.alive, *icons, content, color);
    };
    uikit::BackgroundTask<ContentResources> pending = cx.app().background().spawn(std::move(work));
    ContentResources resources = co_await pending;
    (void)self.update(cx.app(), [&](CopyToastOverlay& overlay, OverlayContext& ocx) {
        apply_card_icons(overlay, ref, color, generation, std::move(resources), ocx);
    });
}

// Unlike the picture jobs, this one does not look at the card's flags before it works: an action
// that was started still runs when its card has gone, and just the reply is dropped.
uikit::Task<void> action_task(uikit::WeakEntity<CopyToastOverlay> self, ToastCardRef ref,
                              Json request, std::shared_ptr<const CopyToastActionContext> context,
                              WindowHostHandle host, uikit::AsyncApp cx) {
    auto work = [host = std::move(host), request = std::move(request),
                 context = std::move(context)] { return host->run_action(request, context); };
    uikit::BackgroundTask<Expected<Json, std::string>> pending =
        cx.app().background().spawn(std::move(work));
    const Expected<Json, std::string> reply = co_await pending;
    (void)self.update(cx.app(), [&](CopyToastOverlay& overlay, OverlayContext& ocx) {
        apply_card_action_reply(overlay, ref, reply, ocx);
    });
}

}  // namespace

// A returned reference has exactly one of its two fields filled. An image item with id "42" gives
// item_id "42" and an empty path; a file item with a single image path gives that path and an
// empty id. A file item with two paths gives none, even if both are images.
std::optional<ToastImageReference> toast_image_reference(const Json& clip_item) {
    const std::string_view kind = task_text_member(clip_item, "kind").value_or("");
    if (kind == "ImageClipItem") {
        const std::string_view id = task_text_member(clip_item, "id").value_or("");
        if (id.empty())
            return std::nullopt;
        return ToastImageReference{.path = {}, .item_id = std::string(id)};
    }
    if (kind != "FileClipItem")
        return std::nullopt;
    const ToastItemSummary summary = read_toast_item_summary(clip_item);
    // The size test comes first because front() on an empty list is undefined.
    if (summary.file_paths.size() != 1 || !is_image_path(summary.file_paths.front()))
        return std::nullopt;
    return ToastImageReference{.path = summary.file_paths.front(), .item_id = {}};
}

// Runs on a background worker, so it touches no card and gets what it needs through its arguments.
// Every failure on the way gives none, which apply_card_preview turns into the card's error text
// if the card is still current.
std::optional<CardPreview> load_toast_card_preview(const CopyToastWindowHost& host,
                                                   const ToastFlag& presentation,
                                                   const ToastFlag& alive,
                                                   const ToastImageReference& reference,
                                                   std::string_view color,
                                                   std::shared_ptr<HolderRegistry> holders) {
    const std::shared_ptr<const FileIconLoader> icons = host.file_icons();
    if (!flags_live(presentation, alive) || !icons)
        return std::nullopt;
    // A file item brings its own path; an empty one means that the reference holds an item id, and
    // the host is asked for the stored picture.
    std::string path = reference.path;
    if (path.empty()) {
        // The stored picture of an image item, through the gate that keeps it inside the
        // image folders.
        Expected<std::string, std::string> stored = host.item_image_path(reference.item_id);
        if (!stored || !is_valid_utf8(*stored))
            return std::nullopt;
        path = std::move(*stored);
    }
    if (path.empty())
        return std::nullopt;
    std::optional<ContentImage> picture =
        load_card_preview_picture(*presentation, *alive, *icons, path, color);
    if (!picture || !picture->image)
        return std::nullopt;
    CardPreview preview;
    preview.image = picture->image;
    // Negative sizes are raised to 0 first, since converting a negative float to an unsigned
    // integer is undefined. The fraction is cut off: 119.8 becomes 119.
    preview.width = static_cast<std::uint32_t>(std::max(picture->width, 0.0f));
    preview.height = static_cast<std::uint32_t>(std::max(picture->height, 0.0f));
    const std::vector<ImageHolder> leased{preview.image};
    // The lease is taken here on the worker, before the preview is returned, so the picture is
    // already held while the result travels to the UI thread.
    preview.lease = retain_image_holders(std::move(holders), leased);
    return preview;
}

namespace {

// The current card with that id, or null.
const ToastCard* live_card(const CopyToastOverlay& overlay, std::uint64_t card_id) {
    // The reference is captured from the card itself, so its ids and flags match by construction.
    // What the test really decides is whether both flags are still true and the card is not
    // leaving. The returned pointer goes into overlay.cards and must not be kept across a change
    // to that list.
    for (const ToastCard& card : overlay.cards) {
        if (card.id == card_id && is_toast_card_current(overlay, capture_toast_card(overlay, card)))
            return &card;
    }
    return nullptr;
}

}  // namespace

void start_card_preview_load(CopyToastOverlay& overlay, std::uint64_t card_id,
                             const Json& clip_item, OverlayContext& cx) {
    const ToastCard* card = live_card(overlay, card_id);
    std::optional<ToastImageReference> reference = toast_image_reference(clip_item);
    // An item without a picture to show ends here and starts no task, so it does not get the error
    // text of a failed preview.
    if (!card || !reference)
        return;
    // The captures are evaluated now, which fixes the card reference and text colour at the moment
    // of the start. The lambda then passes them on as coroutine parameters, because a coroutine
    // keeps its parameters in its own frame but not the captures of the lambda that called it.
    keep_toast_task(
        overlay,
        cx.spawn([ref = capture_toast_card(overlay, *card), reference = std::move(*reference),
                  color = toast_text_color(overlay), host = overlay.host,
                  holders = overlay.holders](uikit::WeakEntity<CopyToastOverlay> self,
                                             uikit::AsyncApp& acx) mutable {
            return preview_task(std::move(self), std::move(ref), std::move(reference),
                                std::move(color), std::move(host), std::move(holders), acx);
        }));
}

void start_card_item_task(CopyToastOverlay& overlay, std::uint64_t card_id, Json clip_item,
                          std::string text_color, OverlayContext& cx) {
    const ToastCard* card = live_card(overlay, card_id);
    if (!card)
        return;
    const ToastCardRef ref = capture_toast_card(overlay, *card);
    // The job gets its own copy of the content, so the worker does not read the card while the UI
    // thread may change it.
    CardQuickActionsJob job{.presentation = ref.presentation,
                            .alive = ref.alive,
                            .clip_item = std::move(clip_item),
                            .content = card->content,
                            .color = std::move(text_color)};
    keep_toast_task(overlay, cx.spawn([ref, job = std::move(job), host = overlay.host](
                                          uikit::WeakEntity<CopyToastOverlay> self,
                                          uikit::AsyncApp& acx) mutable {
        return item_task(std::move(self), std::move(ref), std::move(job), std::move(host), acx);
    }));
}

// The result is adopted only if `generation` still equals the card's content_job_generation on
// arrival, so the caller passes the number it has just given the card.
void start_card_icon_job(CopyToastOverlay& overlay, std::uint64_t card_id, std::uint64_t generation,
                         std::string text_color, OverlayContext& cx) {
    const ToastCard* card = live_card(overlay, card_id);
    if (!card || !card->content)
        return;
    keep_toast_task(
        overlay,
        cx.spawn([ref = capture_toast_card(overlay, *card), content = *card->content,
                  color = std::move(text_color), generation, host = overlay.host](
                     uikit::WeakEntity<CopyToastOverlay> self, uikit::AsyncApp& acx) mutable {
            return icon_task(std::move(self), std::move(ref), std::move(content), std::move(color),
                             generation, std::move(host), acx);
        }));
}

// Does not mark the card busy itself; the mark is taken off when the reply is applied.
void start_card_action_task(CopyToastOverlay& overlay, std::uint64_t card_id, Json request,
                            std::shared_ptr<const CopyToastActionContext> context,
                            OverlayContext& cx) {
    const ToastCard* card = live_card(overlay, card_id);
    if (!card)
        return;
    keep_toast_task(
        overlay,
        cx.spawn([ref = capture_toast_card(overlay, *card), request = std::move(request),
                  context = std::move(context), host = overlay.host](
                     uikit::WeakEntity<CopyToastOverlay> self, uikit::AsyncApp& acx) mutable {
            return action_task(std::move(self), std::move(ref), std::move(request),
                               std::move(context), std::move(host), acx);
        }));
}

void apply_card_preview(CopyToastOverlay& overlay, const ToastCardRef& ref,
                        std::optional<CardPreview> preview, OverlayContext& cx) {
    ToastCard* card = find_current_toast_card(overlay, ref);
    if (!card) {
        // No card will take over this lease, so it is handed back here.
        if (preview && preview->lease)
            spawn_native_content_task(std::move(preview->lease), cx.app());
        return;
    }
    if (card->preview_lease)
        spawn_native_content_task(std::move(card->preview_lease), cx.app());
    // The old preview is cleared before the outcome is looked at, so a failed load does not leave
    // an earlier picture beside its error text.
    card->preview_image = nullptr;
    card->preview_width = 0;
    card->preview_height = 0;
    card->preview_lease = nullptr;
    if (preview) {
        card->preview_image = std::move(preview->image);
        card->preview_width = preview->width;
        card->preview_height = preview->height;
        card->preview_lease = std::move(preview->lease);
    } else {
        card->error_text =
            std::string(process_ui_text("图片预览加载失败。", "Could not load the image preview."));
    }
    ++overlay.revision;
    cx.notify();
}

void apply_card_quick_actions(CopyToastOverlay& overlay, const ToastCardRef& ref,
                              const std::string& color, CardQuickActions outcome,
                              OverlayContext& cx) {
    ToastCard* card = find_current_toast_card(overlay, ref);
    if (!card)
        return;
    // The actions are taken whatever the colour or generation; those two decide only about the
    // pictures below.
    card->quick_actions = std::move(outcome.actions);
    // Only while no icon job was started for the card since it was made: a job's newer pictures
    // must not be replaced by these.
    if (card->content_job_generation == 1) {
        // Cleared even when the pictures are not adopted. If the text colour went from A to B
        // during the job, the A pictures are dropped and the call at the end can start a job for
        // B. At generation 2 or more the mark belongs to an icon job and is left alone.
        card->pending_color.reset();
        if (outcome.resources && toast_text_color(overlay) == color)
            adopt_content_resources(overlay, *card, std::move(*outcome.resources), color, cx.app());
    }
    ++overlay.revision;
    cx.notify();
    start_card_content_jobs(overlay, cx);
}

void apply_card_icons(CopyToastOverlay& overlay, const ToastCardRef& ref, const std::string& color,
                      std::uint64_t generation, ContentResources resources, OverlayContext& cx) {
    if (toast_text_color(overlay) != color)
        return;
    ToastCard* card = find_current_toast_card(overlay, ref);
    // Example: a job started as generation 2 returns after the card was raised to 3. Its pictures
    // are dropped, and pending_color stays because it now describes job 3. Nothing has to be
    // handed back, since icon pictures are leased only on adoption.
    if (!card || card->content_job_generation != generation)
        return;
    adopt_content_resources(overlay, *card, std::move(resources), color, cx.app());
    card->pending_color.reset();
    ++overlay.revision;
    cx.notify();
}

void apply_card_action_reply(CopyToastOverlay& overlay, const ToastCardRef& ref,
                             const Expected<Json, std::string>& reply, OverlayContext& cx) {
    if (!find_current_toast_card(overlay, ref))
        return;
    const Clock::time_point now = Clock::now();
    if (!reply) {
        finish_card_action(overlay, ref.card_id, reply.error(), now);
        cx.notify();
        return;
    }
    const Json& answer = *reply;
    const auto boolean = [&](std::string_view key) {
        if (!answer.is_object())
            return std::optional<bool>();
        const auto found = answer.find(key);
        if (found == answer.end() || !found->is_boolean())
            return std::optional<bool>();
        return std::optional<bool>(found->get<bool>());
    };
    // Only a boolean true counts as success. A reply that is not an object, lacks "ok" or holds
    // the string "true" is treated as a failure.
    if (boolean("ok") != std::optional<bool>(true)) {
        std::string text(process_ui_text(kToastActionFailedZh, kToastActionFailedEn));
        // A text "message" replaces the general failure text; without one, as in {"ok": false},
        // the general text stays.
        if (const auto message = task_text_member(answer, "message"))
            text = std::string(*message);
        finish_card_action(overlay, ref.card_id, std::move(text), now);
        cx.notify();
        return;
    }
    // A warning goes with a successful action, so it does not end the handling: the card may still
    // be consumed below.
    if (const auto warning = task_text_member(answer, "warning")) {
        overlay.host->show_warning(*warning, process_ui_text("复制提示", "Copy notification"));
    }
    if (boolean("consumed") == std::optional<bool>(true)) {
        dismiss_toast_card(overlay, ref.card_id, now);
        cx.notify();
        return;
    }
    // The card is looked up again so that nothing relies on overlay.cards staying unchanged
    // through the host call above.
    if (ToastCard* card = find_current_toast_card(overlay, ref))
        card->busy = false;
    ++overlay.revision;
    // Busy must be cleared before this call, because a busy card counts as paused and its time
    // would not run on. The report comes after it, since it is worked out from the deadlines set
    // here.
    retime_toast_cards(overlay, now);
    report_toast_deadline(overlay, now);
    cx.notify();
}

}  // namespace qm
