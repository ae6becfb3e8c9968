/*
 * Reads the clipboard and builds the history item in one interleaved pass, so that formats are
 * fetched only while no record has been found. read_and_build_capture opens the snapshot, follows
 * the order for the source process, and after each read gives the snapshot to the matching
 * builder. One ClipboardReadState goes through every read and carries the expected sequence. A
 * read that aborts ends the whole capture, whereas an absent format just leaves its field empty.
 */
#include "core/clipboard/capture/capture_read.h"

#include "core/util/text.h"

namespace qm {
namespace {

// Reads one text format through its decoder into the field (absent when it gave nothing).
template <typename Decode>
ReadStep read_text_format(const ClipboardReader& reader, ClipboardReadState& state,
                          std::string_view format, Decode decode,
                          std::optional<std::string>& field) {
    // The two layers differ: an error here means the whole read must stop, while an empty value
    // only means the format was not there.
    auto bytes = read_clipboard_format(reader, state, format);
    if (!bytes) {
        return std::unexpected(bytes.error());
    }
    field = *bytes ? decode(**bytes) : std::nullopt;
    return {};
}

std::optional<std::string> decode_source_url(std::string_view bytes) {
    auto url = decode_nul_terminated_utf8(bytes);
    return url ? sanitize_source_url(*url) : std::nullopt;
}

bool within_text_limit(const std::optional<std::string>& text) {
    return text && !text->empty() && !exceeds_utf16_units(*text, kMaxCapturedTextUnits);
}

}  // namespace

ReadStep read_rich_sub_step(const ClipboardReader& reader, ClipboardReadState& state, int sub_step,
                            ClipboardSnapshot& snapshot) {
    switch (sub_step) {
        case 0: {
            if (auto done = read_text_format(reader, state, kWeChatRichEditFormat,
                                             decode_rich_edit_utf16, snapshot.wechat_rich_edit);
                !done) {
                return done;
            }
            // The QQ format is read only when the WeChat one gave nothing, so at most one of the
            // two fields is filled here.
            if (!snapshot.wechat_rich_edit) {
                if (auto done = read_text_format(reader, state, kQqRichEditFormat,
                                                 decode_rich_edit_utf16, snapshot.qq_rich_edit);
                    !done) {
                    return done;
                }
            }
            const auto& rich =
                snapshot.wechat_rich_edit ? snapshot.wechat_rich_edit : snapshot.qq_rich_edit;
            // The plain text is fetched along with usable rich text because build_messenger_item
            // falls back to it when the rich text yields no body.
            if (rich && !is_blank(*rich)) {
                return read_snapshot_text(reader, state, snapshot);
            }
            return {};
        }
        case 1:
            return read_snapshot_files(reader, state, snapshot);
        case 2: {
            if (auto done = read_text_format(reader, state, platform::kHtmlFormat,
                                             decode_nul_terminated_utf8, snapshot.html);
                !done) {
                return done;
            }
            // Without HTML this sub-step has nothing to build, so the text read is left to the
            // next one.
            if (!snapshot.html) {
                return {};
            }
            if (auto done = read_snapshot_text(reader, state, snapshot); !done) {
                return done;
            }
            // The address is read only beside text short enough to be recorded. Otherwise the
            // field stays empty and build_html_item can still take an address from the HTML
            // header.
            if (within_text_limit(snapshot.text)) {
                return read_text_format(reader, state, kSourceUrlFormat, decode_source_url,
                                        snapshot.source_url);
            }
            return {};
        }
        case 3:
            return read_snapshot_text(reader, state, snapshot);
        default:
            return {};
    }
}

Expected<CaptureRead, ClipboardReadAbort> read_and_build_capture(const ClipboardReader& reader,
                                                                 const CaptureReadRequest& request,
                                                                 const CaptureContext& context) {
    ClipboardReadState state;
    // A request that names its sequence ties the reads to that clipboard change and asks for our
    // own content to be skipped. Without one, neither rule is set here.
    if (request.source_sequence) {
        state.has_expected_sequence = true;
        state.expected_sequence = *request.source_sequence;
        state.skip_own_content = true;
    }
    auto opened = open_clipboard_snapshot(reader, state);
    if (!opened) {
        return std::unexpected(opened.error());
    }
    CaptureRead result;
    result.snapshot = std::move(*opened);
    // Moves the result out, so it may be called only once and as the last act. A sequence of 0
    // means that none was known.
    const auto finish = [&]() -> Expected<CaptureRead, ClipboardReadAbort> {
        result.sequence = state.has_expected_sequence ? state.expected_sequence : 0;
        return std::move(result);
    };
    // Our own content returns with observe still unset. Excluded and sync-origin copies return
    // below, after it has been set, so the caller can tell these cases apart.
    if (state.own_content_seen) {
        return finish();
    }
    result.observe = true;
    ClipboardSnapshot& snapshot = result.snapshot;
    if (snapshot.excluded || (request.source_sequence && snapshot.sync_origin)) {
        return finish();
    }
    // With monitoring off nothing is built, but the sync probe below can still run.
    if (request.monitor_on) {
        for (const char digit :
             capture_order_for_process(context.source_process, context.record_steps)) {
            if (digit == '0') {
                // Each sub-step is read and then built before the next is read, so a messenger
                // record, for instance, spares the HTML read.
                for (int sub_step = 0; sub_step < kRichCaptureSubSteps && !result.record;
                     ++sub_step) {
                    if (auto done = read_rich_sub_step(reader, state, sub_step, snapshot); !done) {
                        return std::unexpected(done.error());
                    }
                    result.record = build_rich_capture_item(snapshot, context, sub_step);
                }
            } else {
                if (auto done = read_snapshot_representation(reader, state, digit, snapshot);
                    !done) {
                    return std::unexpected(done.error());
                }
                result.record = build_item_for_representation(snapshot, context, digit);
            }
            if (result.record) {
                break;
            }
        }
    }
    // Runs whether or not a record was built, since the loop may have stopped before reading
    // formats that sync needs.
    if (request.sync_capture_enabled) {
        if (auto done = probe_snapshot_for_sync(reader, state, snapshot); !done) {
            return std::unexpected(done.error());
        }
    }
    return finish();
}

}  // namespace qm
