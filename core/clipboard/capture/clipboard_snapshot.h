#pragma once
// Reading what is on the clipboard into one snapshot. Every format is read in a step of its own
// under a ClipboardReadState that carries the sequence number the read expects: a step reads the
// content of that number (the backend refuses it once another change came before the owner was
// asked), and a step that finds the number moved aborts with Changed, so a snapshot never mixes
// two clipboard contents. An answer that was on its way when the next change came is still its
// content's: only the steps after it find the number moved. The one move that keeps the read is
// the end of the owner that answered it (the clipboard left without owner, or this program's
// taking over of it): what was read is that owner's whole copy, and nothing more is read. Content
// the program put there itself is recognised by the owner and skipped when asked. The capture
// reads lazily, one representation at a time; other features read everything in one pass
// (read_clipboard_payload).

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/clipboard/capture/capture_services.h"
#include "core/clipboard/images/clipboard_formats.h"
#include "core/clipboard/images/clipboard_image_read.h"
#include "core/util/expected.h"
#include "platform/api/clipboard.h"

namespace qm {

// The read-abort codes as they cross to the monitor: Busy without and with an expected sequence
// number, Changed; kReadStepDone says a lazy step finished and reading may go on.
inline constexpr std::uint32_t kReadAbortBusy = 0;
inline constexpr std::uint32_t kReadAbortBusyExpected = 1;
inline constexpr std::uint32_t kReadAbortChanged = 2;
inline constexpr std::uint32_t kReadStepDone = 3;

// One snapshot read's chain of sequence numbers and what its steps found.
struct ClipboardReadState {
    bool has_expected_sequence = false;
    std::uint32_t expected_sequence = 0;
    bool skip_own_content = false;  // content owned by this process is not read
    bool own_content_seen = false;
    bool files_read = false;
    bool image_read = false;
    bool text_read = false;
    // The owner named at the sequence number `owner_sequence`: every owner change moves the
    // number, so the steps of one read name it once (naming it can cost the desktop a walk of
    // its processes).
    std::uint32_t owner_sequence = 0;
    std::optional<platform::ClipboardOwner> owner;
    // The owner ended after answering the steps so far: the read keeps what it got, and its
    // later steps find nothing more to read.
    bool owner_ended = false;
};

// Why a read step stopped: Busy (code 0, or 1 carrying the expected number) or Changed (2).
struct ClipboardReadAbort {
    std::uint32_t code = kReadAbortBusy;
    std::uint32_t value = 0;

    bool operator==(const ClipboardReadAbort&) const = default;
};

// What one clipboard read yields; an absent field differs from one holding an empty value.
struct ClipboardSnapshot {
    std::vector<std::string> files;
    std::optional<std::string> sync_origin;
    std::optional<std::string> qq_rich_edit;
    std::optional<std::string> wechat_rich_edit;
    std::optional<std::string> html;  // the whole CF_HTML document, header included
    std::optional<std::string> source_url;
    std::optional<std::string> text;
    std::optional<std::string> action_item;   // may be an empty placeholder
    std::optional<std::string> action_steps;  // may be an empty placeholder
    std::optional<std::string> image_png;
    bool excluded = false;
    bool image_format_present = false;

    bool operator==(const ClipboardSnapshot&) const = default;
};

// A one-pass read: the snapshot and the sequence number it was read at (0 when none).
struct ClipboardPayloadRead {
    ClipboardSnapshot snapshot;
    std::uint32_t sequence = 0;
};

// The clipboard a read works on and what it needs beside it.
struct ClipboardReader {
    platform::Clipboard& clipboard;
    const CaptureServices& services;
    // Waits between two image attempts (the monitor's thread sleeps; tests record the wait).
    std::function<void(std::chrono::milliseconds)> pause;
};

// A read step's outcome: done (kReadStepDone) or the abort.
using ReadStep = Expected<void, ClipboardReadAbort>;
// A format's bytes (none: absent or own content) or the abort.
using FormatRead = Expected<std::optional<std::string>, ClipboardReadAbort>;

// One format under the state; sizes 1 byte to 32 MiB are read, anything else is absent.
FormatRead read_clipboard_format(const ClipboardReader& reader, ClipboardReadState& state,
                                 std::string_view format);
// Whether the clipboard offers the format now (false when it cannot be asked).
bool is_named_format_available(const ClipboardReader& reader, std::string_view format);
// The opening step of every snapshot: sequence and owner checks, the exclusion flag, the
// sync-origin marker; all content fields absent.
Expected<ClipboardSnapshot, ClipboardReadAbort> open_clipboard_snapshot(
    const ClipboardReader& reader, ClipboardReadState& state);
// Everything in one pass; none when the content is the program's own.
Expected<std::optional<ClipboardPayloadRead>, ClipboardReadAbort> read_clipboard_payload(
    const ClipboardReader& reader, bool skip_own_content, bool has_expected_sequence,
    std::uint32_t expected_sequence);

// Lazy readers: each runs at most once per state (text, files, image) and fills its fields.
ReadStep read_snapshot_text(const ClipboardReader& reader, ClipboardReadState& state,
                            ClipboardSnapshot& snapshot);
ReadStep read_snapshot_files(const ClipboardReader& reader, ClipboardReadState& state,
                             ClipboardSnapshot& snapshot);
ReadStep read_snapshot_image(const ClipboardReader& reader, ClipboardReadState& state,
                             ClipboardSnapshot& snapshot);
ReadStep read_snapshot_action_item(const ClipboardReader& reader, ClipboardReadState& state,
                                   ClipboardSnapshot& snapshot);
ReadStep read_snapshot_action_steps(const ClipboardReader& reader, ClipboardReadState& state,
                                    ClipboardSnapshot& snapshot);
// The reader of a representation digit ("1" action item, "2" steps, "3" files, "4" image and,
// when that gave no PNG, files); other digits do nothing.
ReadStep read_snapshot_representation(const ClipboardReader& reader, ClipboardReadState& state,
                                      char digit, ClipboardSnapshot& snapshot);
// Cheap completion of a snapshot for the clipboard-sync observer.
ReadStep probe_snapshot_for_sync(const ClipboardReader& reader, ClipboardReadState& state,
                                 ClipboardSnapshot& snapshot);
// One attempt to take an image off the clipboard (read_clipboard_image_once over this reader's
// chained reads): "PNG", which the backend also fills from the other image types it can decode,
// taken only when it is a whole PNG within the decode limits, then the bitmap blocks.
Expected<ClipboardImageAttempt, ClipboardReadAbort> read_snapshot_image_once(
    const ClipboardReader& reader, ClipboardReadState& state);

// Decoders of format bytes.
// UTF-8 up to the first NUL (invalid sequences replaced); none when empty.
std::optional<std::string> decode_nul_terminated_utf8(std::string_view bytes);
// UTF-16LE up to the first zero unit (an odd last byte ignored); none when empty.
std::optional<std::string> read_wide_until_nul(std::string_view bytes);
// Messenger rich edit written as UTF-8 by some clients and UTF-16LE by others.
std::optional<std::string> decode_rich_edit_utf16(std::string_view bytes);
// The trimmed URL when it starts with a valid scheme; none otherwise.
std::optional<std::string> sanitize_source_url(std::string_view text);
// The paths of a file-drop block (20-byte header, NUL-separated paths); empty paths skipped.
std::vector<std::string> file_drop_paths(std::string_view bytes);

// The clipboard's text for features outside the capture, read with a fresh state; both read
// nothing in a headless process. The first: none when blank or unreadable; the second: the text
// untrimmed, empty when absent or unreadable.
std::optional<std::string> read_clipboard_text(platform::Clipboard& clipboard, bool headless);
std::string read_clipboard_unicode_text(platform::Clipboard& clipboard, bool headless);

}  // namespace qm
