// The conversation load's result on the UI thread: stale results dropped, the conversations and
// messages replaced (the reader keeps their place), failures shown when the load reports, and
// the read mark of a conversation with unread incoming messages, whose success clears the page's
// own unread marks.

#include <utility>

#include "core/util/json_params.h"
#include "ui/management/lan/lan_page_state.h"
#include "uikit/ui_reply.h"

namespace qm {

using uikit::AsyncApp;
using uikit::Context;
using uikit::WeakEntity;

namespace {

// The end of the list counts as reached within this distance (px).
constexpr float kLanStayAtEndSlack = 72;

bool lan_messages_equal(const std::vector<Json>& a, const std::vector<Json>& b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin());
}

void submit_read_mark(LanManagementPage& page, const LanConversationLoad& load,
                      Context<LanManagementPage>& cx) {
    LanSubmission submission = submit_host_action(
        page.worker, page.lan,
        lan_actions::MarkConversationRead{.conversation_id = load.conversation_id}, false, 0);
    auto [sender, receiver] = uikit::make_ui_reply<LanReply>(cx.app());
    auto settled = [sender = std::move(sender)](std::optional<LanReply> outcome) mutable {
        if (outcome)
            sender.send(std::move(*outcome));
    };
    submission.reply.when_settled(std::move(settled));
    cx.spawn([reply = std::move(receiver), epoch = load.epoch, generation = load.generation,
              id = load.conversation_id](WeakEntity<LanManagementPage> self,
                                         AsyncApp& acx) mutable -> uikit::Task<void> {
          std::optional<LanReply> received = co_await reply;
          (void)self.update(acx.app(), [&](LanManagementPage& p, Context<LanManagementPage>& pcx) {
              apply_conversation_read(p, received, epoch, generation, id);
              pcx.notify();
          });
      }).detach();
}

}  // namespace

void apply_lan_conversations(LanManagementPage& page, LanConversationLoad load,
                             Context<LanManagementPage>& cx) {
    if (!page.active || page.epoch != load.epoch ||
        page.conversation_generation != load.generation ||
        page.selected_conversation_id != load.conversation_id)
        return;
    page.conversations_loading = false;
    page.conversations = std::move(load.conversations);
    if (!load.messages) {
        if (load.report)
            show_lan_error(page, load.messages.error(), cx);
    } else {
        // The load's own array is taken over, not copied: this runs on the UI thread.
        std::vector<Json> messages;
        if (load.messages->is_array())
            messages = std::move(load.messages->get_ref<Json::array_t&>());
        const bool unread = lan_messages_unread(messages);
        set_lan_messages(page, std::move(messages));
        if (unread && !page.suspended)
            submit_read_mark(page, load, cx);
    }
    if (page.conversations_reload_pending) {
        page.conversations_reload_pending = false;
        load_lan_conversations(page, false, cx);
    }
    cx.notify();
}

void set_lan_messages(LanManagementPage& page, std::vector<Json> messages) {
    if (lan_messages_equal(messages, page.messages))
        return;
    uikit::ListState& list = page.message_list;
    // A list without a scroll top of its own rests at its end (it is anchored there), also
    // when no frame has laid it out since the last replacement.
    bool stay_at_end =
        page.scroll_to_latest || page.messages.empty() || !list.explicit_scroll_top();
    if (!stay_at_end) {
        const std::size_t last = page.messages.size() - 1;
        const auto row = list.item_count() > last ? list.bounds_for_item(last) : std::nullopt;
        const auto viewport = list.viewport_bounds();
        stay_at_end = row && viewport && row->bottom() <= viewport->bottom() + kLanStayAtEndSlack;
    }
    // The first visible row: its place and its message.
    const uikit::ListOffset top = list.logical_scroll_top();
    const std::size_t first = list.visible_range_now().start;
    const std::size_t anchor_ix = list.explicit_scroll_top() ? top.item_ix : first;
    const float anchor_offset = list.explicit_scroll_top() ? top.offset_in_item : 0;
    std::optional<Json> anchor_id;
    if (anchor_ix < page.messages.size()) {
        if (const Json* id = json_member(page.messages[anchor_ix], "id"))
            anchor_id = *id;
    }
    page.messages = std::move(messages);
    list.reset(page.messages.size());
    if (!stay_at_end) {
        std::size_t target = page.messages.empty() ? 0 : page.messages.size() - 1;
        target = std::min(anchor_ix, target);
        bool found = false;
        if (anchor_id) {
            for (std::size_t i = 0; i < page.messages.size(); ++i) {
                const Json* id = json_member(page.messages[i], "id");
                if (id != nullptr && *id == *anchor_id) {
                    target = i;
                    found = true;
                    break;
                }
            }
        }
        const bool same_row = found || anchor_ix < page.messages.size();
        list.scroll_to(
            uikit::ListOffset{.item_ix = target, .offset_in_item = same_row ? anchor_offset : 0});
    }
    page.scroll_to_latest = false;
}

void apply_conversation_read(LanManagementPage& page, const std::optional<LanReply>& reply,
                             std::uint64_t epoch, std::uint64_t generation,
                             const std::string& conversation_id) {
    if (!reply || !*reply)
        return;
    if (!page.active || page.epoch != epoch || page.conversation_generation != generation ||
        page.selected_conversation_id != conversation_id)
        return;
    for (Json& conversation : page.conversations) {
        const Json* id = json_member(conversation, "id");
        if (conversation.is_object() && id != nullptr && id->is_string() &&
            id->get<std::string>() == page.selected_conversation_id)
            conversation["unreadCount"] = 0;
    }
    for (Json& message : page.messages) {
        const Json* direction = json_member(message, "direction");
        if (message.is_object() && direction != nullptr && direction->is_string() &&
            direction->get<std::string>() == "incoming")
            message["isRead"] = true;
    }
}

}  // namespace qm
