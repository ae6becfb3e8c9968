// The composer's send and the page's picture loads: Send (button and Ctrl/Super+Enter) builds
// one SendMessage from the composer, retrying the failed send it follows; lan_image_for answers
// from the page's picture cache and runs due loads on the App's background executor, applying
// their outcomes only while the page epoch and the load's generation still match.

#include <utility>

#include "core/util/json_params.h"
#include "core/util/text.h"
#include "ui/management/lan/lan_composer_page.h"
#include "ui/management/lan/lan_devices_drawer.h"
#include "ui/management/lan_composer/lan_composer.h"

namespace qm {

using uikit::AsyncApp;
using uikit::Context;
using uikit::WeakEntity;

namespace {

// The rows of `messages` with an attachment stored at `path`.
bool message_shows_path(const Json& message, std::string_view path) {
    // Attachments that are missing or not an array show no path. An attachment counts only when
    // its localPath is a string equal to `path`, so one without a local file never matches.
    const Json* attachments = json_member(message, "attachments");
    if (attachments == nullptr || !attachments->is_array())
        return false;
    for (const Json& attachment : *attachments) {
        const Json* local = json_member(attachment, "localPath");
        if (local != nullptr && local->is_string() && local->get<std::string>() == path)
            return true;
    }
    return false;
}

// A picture changes its row's height: the rows showing it are measured again, the reader's
// place kept.
void remeasure_rows_showing(LanManagementPage& page, std::string_view path) {
    // The scroll offset is read before any row is measured again and put back once, after the
    // loop. With no matching row, or no explicit offset to keep, the list is not scrolled at all.
    const std::optional<uikit::ListOffset> kept = page.message_list.explicit_scroll_top();
    bool any = false;
    for (std::size_t ix = 0; ix < page.messages.size(); ++ix) {
        if (message_shows_path(page.messages[ix], path)) {
            page.message_list.remeasure_items({ix, ix + 1});
            any = true;
        }
    }
    if (any && kept)
        page.message_list.scroll_to(*kept);
}

// Runs one load as a detached task. The background job gets its own copies of path, kind and
// previous picture and never touches the page. The coroutine keeps the request itself, because
// apply_lan_image_result needs it to tell whether the outcome is still wanted.
void start_lan_image_load(LanImageLoadRequest load, Context<LanManagementPage>& cx) {
    cx.spawn([load = std::move(load)](WeakEntity<LanManagementPage> self,
                                      AsyncApp& acx) mutable -> uikit::Task<void> {
          auto job = [path = load.path, kind = load.kind, previous = load.previous] {
              return load_lan_image(path, kind, previous);
          };
          LanImageOutcome outcome = co_await acx.app().background().spawn(std::move(job));
          (void)self.update(acx.app(), [&](LanManagementPage& p, Context<LanManagementPage>& pcx) {
              apply_lan_image_result(p, load, std::move(outcome), pcx);
          });
      }).detach();
}

}  // namespace

std::optional<LanImage> lan_image_for(LanManagementPage& page, LanImageKind kind,
                                      std::string_view path, std::string_view signature,
                                      Context<LanManagementPage>& cx) {
    // The image and the load are separate answers. When the lookup gives both, the image is shown
    // now and the load's outcome arrives later through apply_lan_image_result.
    LanImageLookup lookup =
        page.image_cache.lookup(kind, path, signature, page.epoch, LanImageCache::Clock::now());
    if (lookup.load)
        start_lan_image_load(std::move(*lookup.load), cx);
    return std::move(lookup.image);
}

void apply_lan_image_result(LanManagementPage& page, const LanImageLoadRequest& load,
                            LanImageOutcome outcome, Context<LanManagementPage>& cx) {
    // Epoch and active flag are read now, when the load ends, not when it began. A refused outcome
    // causes neither a new measurement nor a redraw.
    if (!page.image_cache.apply(load, std::move(outcome), page.epoch, page.active,
                                LanImageCache::Clock::now()))
        return;
    remeasure_rows_showing(page, load.path);
    cx.notify();
}

void forget_attachment_previews(LanManagementPage& page, const std::string& path) {
    page.image_cache.forget_path(path);
}

void forget_pending_image_loads(LanManagementPage& page) {
    page.image_cache.clear_pending();
}

bool composer_matches_sent(const LanManagementPage& page, const lan_actions::SendMessage& sent,
                           const uikit::App& app) {
    return composer_matches_sent(page.composer_revision, lan_composer_text(page, app),
                                 page.composer_files, lan_composer_composing(page, app),
                                 LanComposerSent{.conversation_id = sent.conversation_id,
                                                 .text = sent.text,
                                                 .paths = sent.file_paths,
                                                 .revision = sent.composer_revision});
}

// Unpacks the page for the overload that works on its single fields, and drops that overload's
// answer. No redraw is requested here, so that is left to the caller.
void add_picked_attachments(LanManagementPage& page, bool single, const Json& reply, uikit::App&) {
    (void)add_picked_attachments(page.composer_files, page.composer_revision, page.attach_menu_open,
                                 page.image_cache, reply, single);
}

void send_composer_message(LanManagementPage& page, Context<LanManagementPage>& cx) {
    uikit::App& app = cx.app();
    // The key shortcut comes here whatever the Send button looks like, so every condition is
    // tested again.
    if (!lan_sharing_enabled(page) || page.busy || page.suspended ||
        lan_composer_composing(page, app))
        return;
    const std::string text = lan_composer_text(page, app);
    // Captured before the message is built, so that the revision stored in it belongs to exactly
    // this text.
    capture_composer_text(page.composer_snapshot, page.composer_revision, text);
    // Trimming serves only this test. Three spaces without files send nothing, while three spaces
    // with one file go out untrimmed.
    if (trim_unicode(text).empty() && page.composer_files.empty())
        return;
    lan_actions::SendMessage send{.conversation_id = page.selected_conversation_id,
                                  .text = text,
                                  .file_paths = page.composer_files,
                                  .composer_revision = page.composer_revision};
    // With no failed send the request id is 0, which is never a job's number, and the retry flag
    // is false.
    const bool retry = page.failed_send.has_value();
    run_action(page, LanAction(std::move(send)), retry, page.failed_send.value_or(0), cx);
}

void on_lan_composer_event(LanManagementPage& page, const widgets::MultilineInputEvent& event,
                           Context<LanManagementPage>& cx) {
    switch (event.kind) {
        case widgets::MultilineInputEvent::Kind::Changed:
            capture_composer_text(page.composer_snapshot, page.composer_revision,
                                  lan_composer_text(page, cx.app()));
            // Once the failed send is given up, the next text goes out as a new job and not as a
            // retry.
            give_up_failed_send_when_empty(page, cx.app());
            cx.notify();
            break;
        case widgets::MultilineInputEvent::Kind::Escape:
            close_lan_overlays(page, cx);
            break;
        // Nothing is sent here: sending from the keyboard goes through the key capture in
        // render_lan_composer.
        case widgets::MultilineInputEvent::Kind::Submit:
            break;
    }
}

}  // namespace qm
