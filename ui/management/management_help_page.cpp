// The help page of the management page view: the table of contents beside the help documents,
// one scrolling column of blocks, the jump animation, scroll tracking, link clicks and the code
// blocks' copy buttons.
//
// Every top-level block of every document is a direct child of the scrolling column, so the
// column's scroll handle tells where each heading was drawn in the last frame; each render first
// reads those positions (the step after the previous frame's layout) and then draws.

#include <algorithm>
#include <utility>

#include "ui/management/management_page.h"
#include "ui/theme/theme_colors.h"
#include "uikit/text_element.h"

namespace qm {
namespace {

using uikit::Context;
using uikit::px;

// Colours are resolved once per render and passed down by reference. The object lives on the stack
// of render_help_page, so a listener that runs after the frame must not capture it; the listeners
// here capture strings and layouts by value instead.
struct HelpLook {
    uikit::Rgba text;
    uikit::Rgba muted;
    uikit::Rgba link;
    uikit::Rgba code_background;
    uikit::Rgba border;
    uikit::Rgba active;
};

HelpLook help_look(const ManagementPage& page) {
    const ThemeTokens& palette = management_palette(page);
    return HelpLook{.text = theme_color_rgba(palette.text),
                    .muted = theme_color_rgba(palette.text_secondary),
                    .link = theme_color_rgba(palette.accent),
                    .code_background = theme_color_rgba(palette.secondary),
                    .border = theme_color_rgba(palette.border),
                    .active = theme_color_rgba(palette.selected)};
}

// ----- Deferred steps: the jump animation and the settle timer

uikit::Task<void> help_jump_task(uikit::WeakEntity<ManagementPage> self, float from, float target,
                                 std::uint64_t jump_generation, std::uint64_t load_generation,
                                 uikit::AsyncApp cx) {
    // The clock starts before the first wait, and each step derives its offset from the time
    // elapsed, not from a count of steps. A late timer therefore makes the motion coarser but not
    // longer.
    const HelpClock::time_point start = cx.app().now();
    for (;;) {
        co_await cx.app().foreground().timer(kHelpJumpStep);
        // Starts as true so that a step which returns early ends the loop: after a page switch, a
        // reload or a newer jump, step leaves this value alone and the coroutine finishes without
        // touching the scroll position.
        bool done = true;
        const auto step = [&](ManagementPage& page, Context<ManagementPage>& pcx) {
            HelpViewState& help = page.help;
            if (page.page != kManagementDocsPage || page.load_generation != load_generation ||
                help.jump_generation != jump_generation) {
                return;
            }
            const auto elapsed = pcx.app().now() - start;
            const float y = help_jump_offset(from, target, elapsed);
            // Only the vertical offset is animated; the horizontal one is read back and kept.
            help.scroll_handle.set_offset({help.scroll_handle.offset().x, y});
            done = elapsed >= kHelpJumpDuration;
            // The last step replaces the lock set when the jump began with one counted from the
            // actual end of the motion, however late that step ran.
            if (done) {
                help.scroll_lock_until = pcx.app().now() + kHelpJumpLock;
            }
            // The redraw also runs after_help_layout, which sees the moved offset and restarts the
            // settle timer. While frames follow each other faster than kHelpSettleDelay, the
            // settle step stays postponed until the motion is over.
            pcx.notify();
        };
        // The update has to stand first: it runs step, which writes the value of done tested after
        // it. A false result means the page could not be updated, and the loop ends as well.
        if (!self.update(cx.app(), step) || done) {
            co_return;
        }
    }
}

// Waits once, then ends the scroll lock and brings the active directory entry in line with the
// scroll position. It acts only if no newer timer was started during the wait, so a series of
// scroll movements leads to one settle step after the last of them.
uikit::Task<void> help_settle_task(uikit::WeakEntity<ManagementPage> self,
                                   std::uint64_t settle_generation, std::uint64_t load_generation,
                                   uikit::AsyncApp cx) {
    co_await cx.app().foreground().timer(kHelpSettleDelay);
    const auto settle = [&](ManagementPage& page, Context<ManagementPage>& pcx) {
        HelpViewState& help = page.help;
        if (page.page != kManagementDocsPage || page.load_generation != load_generation ||
            help.settle_generation != settle_generation) {
            return;
        }
        // The lock is dropped before the sync, so that the sync works on a state without one. In
        // the other order the entry could stay as the lock left it until another frame syncs
        // again.
        help.scroll_lock_until.reset();
        if (sync_active_anchor(help, pcx.app().now())) {
            pcx.notify();
        }
    };
    (void)self.update(cx.app(), settle);
}

// Restarts the wait by outdating the timer before it. With settle_generation at 4, a new call
// stores and captures 5; a task still holding 4 wakes, finds 5 and returns without effect. The
// load generation is captured too, so a reload or page switch drops the step in the same way.
void start_settle_timer(ManagementPage& page, Context<ManagementPage>& cx) {
    const std::uint64_t generation = ++page.help.settle_generation;
    const std::uint64_t load_generation = page.load_generation;
    auto start = [generation, load_generation](uikit::WeakEntity<ManagementPage> self,
                                               uikit::AsyncApp& app) {
        return help_settle_task(std::move(self), generation, load_generation, app);
    };
    page.help.settle_task = cx.spawn(start);
}

// The step after the previous frame: the headings' positions, a pending jump, scroll tracking.
void after_help_layout(ManagementPage& page, Context<ManagementPage>& cx) {
    HelpViewState& help = page.help;
    const uikit::ScrollHandle& handle = help.scroll_handle;
    // Before the column's first layout there is nothing to measure. Returning here leaves
    // pending_jump set, so a jump requested before the page was drawn is taken up by a later
    // frame.
    if (handle.generation() == 0) {
        return;
    }
    HelpHeadingPositions& positions = *help.positions;
    // The positions are rebuilt from nothing each time, so headings that are gone leave no stale
    // entry. heading_items still holds the list stored by the previous render, the one the
    // handle's bounds belong to; this must therefore run before render_help_page stores the new
    // list.
    positions.tops.clear();
    positions.column_top = handle.bounds().origin.y;
    for (const auto& [index, anchor] : positions.heading_items) {
        // A heading without bounds is left out, and a jump to it keeps waiting. If two headings
        // share an anchor, the later one in the column wins.
        if (const auto bounds = handle.bounds_for_item(index)) {
            positions.tops.insert_or_assign(anchor, bounds->origin.y);
        }
    }
    const float y = handle.offset().y;
    // True on the first reading, after any movement, and while a jump is pending. The jump is
    // included because one whose target equals the current offset moves nothing, yet sets a lock
    // that the settle timer has to end. It must be evaluated before pending_jump is reset below.
    const bool changed = !help.last_scroll_y || *help.last_scroll_y != y || help.pending_jump;
    help.last_scroll_y = y;
    const HelpClock::time_point now = cx.app().now();
    if (help.pending_jump) {
        const auto top = positions.tops.find(*help.pending_jump);
        // An anchor with no measured position leaves the request pending, to be tried again in the
        // next render.
        if (top != positions.tops.end()) {
            const float target = help_jump_target(y, top->second, positions.column_top);
            // The target is marked at once, not when the motion arrives: the directory is drawn
            // later in this same render and already shows the new entry.
            help.active_anchor = *help.pending_jump;
            help.pending_jump.reset();
            help.scroll_lock_until = now + kHelpAnimationLock;
            // Raising the generation stops an animation still running from an earlier jump at its
            // next step, so two tasks never pull the column towards different targets.
            const std::uint64_t generation = ++help.jump_generation;
            const std::uint64_t load_generation = page.load_generation;
            auto start = [y, target, generation, load_generation](
                             uikit::WeakEntity<ManagementPage> self, uikit::AsyncApp& app) {
                return help_jump_task(std::move(self), y, target, generation, load_generation, app);
            };
            help.jump_task = cx.spawn(start);
        }
    }
    (void)sync_active_anchor(help, now);
    // Called after the jump branch, so the timer is started with the lock of a new jump already in
    // place.
    if (changed) {
        start_settle_timer(page, cx);
    }
}

// ----- Links

void help_link_clicked(ManagementPage& page, const std::string& target,
                       Context<ManagementPage>& cx) {
    // The link text is classified against the current help state: it leads to nothing, to an
    // outside address or to an anchor within the documents. The first case returns without a
    // redraw.
    const HelpLinkAction action = help_link_action(page.help, target);
    switch (action.kind) {
        case HelpLinkAction::Kind::None:
            return;
        case HelpLinkAction::Kind::OpenUri:
            open_location(page, action.target, true, cx);
            break;
        case HelpLinkAction::Kind::Jump:
            jump_to_anchor(page.help, action.target, cx.app().now());
            break;
    }
    // A jump's animation is started by after_help_layout, which runs only as part of a render.
    // Without this redraw, the request would wait until something else caused one.
    cx.notify();
}

// The link under a point of a laid-out text: its index among the text's link runs.
std::optional<std::size_t> link_at(const uikit::TextLayout& layout, const help::InlineText& text,
                                   uikit::Point point) {
    const auto index = layout.index_for_position(point);
    if (!index) {
        return std::nullopt;
    }
    // Counts link runs only, so the index does not depend on the plain or bold runs between them.
    // For the runs plain, link A, bold, link B, a point on B gives 1. link_target has to count the
    // same way.
    std::size_t link = 0;
    for (const help::InlineRun& run : text.runs) {
        if (!run.link) {
            continue;
        }
        // The end is exclusive: a run from 5 to 9 covers the indices 5 to 8, and 9 belongs to
        // whatever follows.
        if (run.start <= *index && *index < run.end) {
            return link;
        }
        ++link;
    }
    return std::nullopt;
}

// The inverse of link_at. The countdown happens only on link runs, because the && skips it for the
// others: with link 1, the first link run lowers it to 0 and the second is returned. An index
// beyond the last link gives none.
std::optional<std::string> link_target(const help::InlineText& text, std::size_t link) {
    for (const help::InlineRun& run : text.runs) {
        if (run.link && link-- == 0) {
            return run.link;
        }
    }
    return std::nullopt;
}

// ----- Blocks

// One text element with the runs' styles; links activate when pressed and released over the
// same link run.
uikit::AnyElement render_inline_runs(const help::InlineText& text, std::string element_id,
                                     float size, uikit::FontWeight weight, const HelpLook& look,
                                     Context<ManagementPage>& cx) {
    std::vector<uikit::TextHighlight> highlights;
    bool has_links = false;
    for (const help::InlineRun& run : text.runs) {
        // One run can be bold, link and code at once; each flag sets a different property, so the
        // styles add up.
        uikit::HighlightStyle style;
        if (run.bold) {
            style.font_weight = uikit::FontWeight::Semibold;
        }
        if (run.link) {
            style.color = look.link;
            has_links = true;
        }
        if (run.code) {
            style.background_color = look.code_background;
        }
        // A run without any style of its own gets no highlight and takes the size, weight and
        // colour of the surrounding box.
        if (style != uikit::HighlightStyle{}) {
            highlights.push_back({run.start, run.end, style});
        }
    }
    uikit::StyledText styled = uikit::text(text.text).with_highlights(std::move(highlights));
    uikit::Div box =
        uikit::div().id(element_id).text_size(size).font_weight(weight).text_color(look.text);
    if (has_links) {
        // Taken before styled is moved into the box at the end. Both listeners keep their copy and
        // query it when a mouse event arrives, by which time the text has been laid out.
        const uikit::TextLayout layout = styled.layout();
        const auto press = [layout, text, element_id](ManagementPage& page,
                                                      const uikit::MouseDownEvent& event,
                                                      uikit::Window&, Context<ManagementPage>&) {
            // Cleared first, so that a press on plain text also forgets an earlier press on a
            // link. The element id is stored with the index because link 0 exists in every text
            // that has links.
            page.help.pressed_link.reset();
            if (const auto link = link_at(layout, text, event.position)) {
                page.help.pressed_link = std::pair{element_id, *link};
            }
        };
        const auto release = [layout, text, element_id](
                                 ManagementPage& page, const uikit::MouseUpEvent& event,
                                 uikit::Window&, Context<ManagementPage>& pcx) {
            // The press is taken and cleared whatever the release hits, so it can activate a link
            // at most once. Pressing link 0 and releasing on link 1 of the same text, or on
            // another text, does nothing.
            const auto pressed = std::exchange(page.help.pressed_link, std::nullopt);
            const auto link = link_at(layout, text, event.position);
            if (!pressed || !link || pressed->first != element_id || pressed->second != *link) {
                return;
            }
            if (const auto target = link_target(text, *link)) {
                help_link_clicked(page, *target, pcx);
            }
        };
        box.on_mouse_down(uikit::MouseButton::Left, cx.listener(press))
            .on_mouse_up(uikit::MouseButton::Left, cx.listener(release));
    }
    return std::move(box).child(std::move(styled));
}

// Levels outside 1 to 3 get 13, the size of paragraph text, so those headings stand out only by
// their semibold weight and the padding above them.
float heading_size(std::uint8_t level) {
    switch (level) {
        case 1:
            return 20;
        case 2:
            return 16;
        case 3:
            return 14;
        default:
            return 13;
    }
}

std::string copy_label(bool copied) {
    return copied ? management_text("已复制", "Copied") : management_text("复制", "Copy");
}

// Bundles what the recursive block functions need. It holds references only, including one to the
// look on the caller's stack, so it is valid only during a single render_help_page call.
struct BlockContext {
    ManagementPage& page;
    uikit::Window& window;
    Context<ManagementPage>& cx;
    const HelpLook& look;
};

// Declared ahead because the two functions call each other: a note block renders its children
// through render_help_blocks, which comes back here for each child.
uikit::AnyElement render_help_block(const help::HelpBlock& block, const std::string& id,
                                    BlockContext& b);

// Child ids extend the parent's: child 2 of the note "help-x-5" becomes "help-x-5-2". They stay
// the same from render to render while the content does, which pressed_link and copied_key rely on
// to recognise an element again.
uikit::AnyElement render_help_blocks(const std::vector<help::HelpBlock>& blocks,
                                     const std::string& prefix, BlockContext& b) {
    uikit::Div column = uikit::div().flex().flex_col().gap(px(6));
    for (std::size_t i = 0; i < blocks.size(); ++i) {
        column.child(render_help_block(blocks[i], prefix + "-" + std::to_string(i), b));
    }
    return column;
}

uikit::AnyElement render_help_block(const help::HelpBlock& block, const std::string& id,
                                    BlockContext& b) {
    const HelpLook& look = b.look;
    if (const auto* heading = std::get_if<help::HeadingBlock>(&block.value)) {
        // The outer element is named by the anchor and the text inside by its position id, so the
        // two do not collide. Levels 1 and 2 get 10 px above them, deeper ones 4.
        return uikit::div()
            .id("help-heading:" + heading->anchor)
            .pt(px(heading->level <= 2 ? 10 : 4))
            .child(render_inline_runs(heading->text, id, heading_size(heading->level),
                                      uikit::FontWeight::Semibold, look, b.cx));
    }
    if (const auto* paragraph = std::get_if<help::ParagraphBlock>(&block.value)) {
        return render_inline_runs(paragraph->text, id, 13, uikit::FontWeight::Normal, look, b.cx);
    }
    if (const auto* item = std::get_if<help::ListItemBlock>(&block.value)) {
        return uikit::div()
            .flex()
            .flex_row()
            .gap(px(6))
            .pl(px(8))
            .child(uikit::div()
                       .text_size(13.0F)
                       .text_color(look.muted)
                       .child(uikit::text(item->marker)))
            .child(uikit::div().flex_1().child(
                render_inline_runs(item->text, id, 13, uikit::FontWeight::Normal, look, b.cx)));
    }
    if (const auto* table = std::get_if<help::TableBlock>(&block.value)) {
        // Builds one line of cells. The header passes the suffix "-h", so its first cell is "-h-0"
        // while the first cell of body row 0 is "-0-0". Cells share the line's width equally, so
        // columns line up as long as the rows have equally many cells.
        const auto row = [&](const std::vector<help::InlineText>& cells, std::string row_id,
                             bool header) {
            uikit::Div line =
                uikit::div().flex().flex_row().border_b(1.0F).border_color(look.border);
            for (std::size_t c = 0; c < cells.size(); ++c) {
                line.child(uikit::div().flex_1().px_(px(8)).py(px(4)).child(render_inline_runs(
                    cells[c], row_id + "-" + std::to_string(c), 12,
                    header ? uikit::FontWeight::Semibold : uikit::FontWeight::Normal, look, b.cx)));
            }
            return line;
        };
        uikit::Div grid = uikit::div()
                              .id(id)
                              .flex()
                              .flex_col()
                              .border(1.0F)
                              .border_color(look.border)
                              .rounded(5.0F)
                              .child(row(table->header, id + "-h", true));
        for (std::size_t r = 0; r < table->rows.size(); ++r) {
            grid.child(row(table->rows[r], id + "-" + std::to_string(r), false));
        }
        return grid;
    }
    if (const auto* note = std::get_if<help::NoteBlock>(&block.value)) {
        return uikit::div()
            .id(id)
            .flex()
            .flex_col()
            .gap(px(6))
            .p(px(10))
            .border(1.0F)
            .border_color(look.border)
            .rounded(6.0F)
            .bg(look.code_background)
            .child(uikit::div()
                       .text_size(13.0F)
                       .font_weight(uikit::FontWeight::Semibold)
                       .text_color(look.text)
                       .child(uikit::text(note->title)))
            .child(render_help_blocks(note->children, id, b));
    }
    if (const auto* code = std::get_if<help::CodeBlock>(&block.value)) {
        // The same key goes to copy_with_feedback and is compared with copied_key here, which is
        // how the label finds out that its own block was copied. copied_key holds one value, so
        // one block at a time shows the copied label. The prefix marks it as a code block's key.
        const std::string key = "code:" + id;
        const bool copied = b.page.help.copied_key == key;
        // The code text is copied into the listener, since a click may come after the block it was
        // rendered from has been replaced.
        const auto copy = [key, text = code->text](ManagementPage& page, const uikit::ClickEvent&,
                                                   uikit::Window&, Context<ManagementPage>& pcx) {
            copy_with_feedback(page, key, text, kCodeCopyFeedback, pcx.app(), pcx);
        };
        return uikit::div()
            .id(id)
            .flex()
            .flex_row()
            .gap(px(8))
            .p(px(8))
            .rounded(5.0F)
            .bg(look.code_background)
            .child(uikit::div().flex_1().text_size(12.0F).text_color(look.text).child(
                uikit::text(code->text)))
            .child(render_management_button(copy_label(copied), "help-copy:" + id, true, false,
                                            management_palette(b.page))
                       .on_click(b.cx.listener(copy)));
    }
    if (std::holds_alternative<help::CommandCatalogBlock>(block.value)) {
        return render_command_catalog_block(b.page, b.window, b.cx);
    }
    if (std::holds_alternative<help::SoftwareInfoBlock>(block.value)) {
        return render_software_info_block(b.page);
    }
    // Reached by any block kind not tested above, so a new kind needs its own branch before this
    // line or it is drawn as the donation gallery.
    return render_donation_gallery_block(b.page);
}

// The directory: one entry per table-of-contents row, indented by level, the active one marked.
uikit::AnyElement render_help_directory(ManagementPage& page, const HelpLook& look,
                                        Context<ManagementPage>& cx) {
    uikit::Div column = uikit::div()
                            .id("help-toc")
                            .flex()
                            .flex_col()
                            .flex_shrink_0()
                            .w(px(190))
                            .gap(px(2))
                            .overflow_y_scroll();
    for (const help::TocEntry& entry : page.help.toc) {
        const bool active = entry.anchor == page.help.active_anchor;
        // The anchor is copied, because entry refers into the table of contents, which can change
        // between this render and the click.
        const auto click = [anchor = entry.anchor](ManagementPage& p, const uikit::ClickEvent&,
                                                   uikit::Window&, Context<ManagementPage>& pcx) {
            jump_to_anchor(p.help, anchor, pcx.app().now());
            pcx.notify();
        };
        // The indent grows by 10 px per level: level 1 starts at 6 px, level 2 at 16 and level 3
        // at 26.
        uikit::Div row = uikit::div()
                             .id("help-toc:" + entry.anchor)
                             .pl(px(6.0F + 10.0F * static_cast<float>(entry.level - 1)))
                             .py(px(3))
                             .rounded(4.0F)
                             .text_size(entry.level == 1 ? 13.0F : 12.0F)
                             .font_weight(entry.level == 1 ? uikit::FontWeight::Semibold
                                                           : uikit::FontWeight::Normal)
                             .text_color(active ? look.text : look.muted)
                             .cursor(uikit::CursorStyle::PointingHand)
                             // A title wider than the column ends in an ellipsis, never cut.
                             .min_w(px(0))
                             .overflow_hidden()
                             .whitespace_nowrap()
                             .text_ellipsis()
                             .on_click(cx.listener(click))
                             .child(uikit::text(entry.title));
        if (active) {
            row.bg(look.active);
        }
        column.child(std::move(row));
    }
    return column;
}

}  // namespace

uikit::AnyElement render_help_page(ManagementPage& page, uikit::Window& window,
                                   uikit::Context<ManagementPage>& cx) {
    // A switch of the UI language shows the other edition from this frame on.
    if (follow_help_edition(page.help))
        page.catalog = parse_command_catalog(embedded_command_catalog(page.help.edition));
    keep_input_placeholder(page.command_search, command_search_placeholder(), cx.app());
    // Must come before anything is drawn: it measures the previous frame with that frame's heading
    // list, and it may change active_anchor, which the directory reads below.
    after_help_layout(page, cx);
    const HelpLook look = help_look(page);
    BlockContext b{page, window, cx, look};

    // The handler changes no state itself. The redraw it requests lets after_help_layout notice
    // the new offset and update the active entry.
    const auto scrolled = [](ManagementPage&, const uikit::ScrollWheelEvent&, uikit::Window&,
                             Context<ManagementPage>& pcx) { pcx.notify(); };
    uikit::Div document = uikit::div()
                              .id("help-document")
                              .flex()
                              .flex_col()
                              .flex_1()
                              .gap(px(6))
                              .pr(px(12))
                              .overflow_y_scroll()
                              .track_scroll(page.help.scroll_handle)
                              .on_scroll_wheel(cx.listener(scrolled));
    std::vector<std::pair<std::size_t, std::string>> heading_items;
    // Runs on across documents, because all their blocks are children of one column and the scroll
    // handle counts them that way. If the first document has 4 blocks, block 1 of the second is
    // item 5. Any other direct child added to the column would have to be counted too.
    std::size_t item = 0;
    for (const help::HelpDocument& doc : page.help.documents) {
        for (std::size_t i = 0; i < doc.blocks.size(); ++i, ++item) {
            const help::HelpBlock& block = doc.blocks[i];
            if (const auto* heading = std::get_if<help::HeadingBlock>(&block.value)) {
                heading_items.emplace_back(item, heading->anchor);
            }
            document.child(render_help_block(block, "help-" + doc.id + "-" + std::to_string(i), b));
        }
    }
    // Stored for the next render, which matches these indices with the bounds this frame's layout
    // produces.
    page.help.positions->heading_items = std::move(heading_items);

    return uikit::div()
        .id("help-page")
        .flex()
        .flex_row()
        .gap(px(12))
        .size_full()
        .child(render_help_directory(page, look, cx))
        .child(std::move(document));
}

}  // namespace qm
