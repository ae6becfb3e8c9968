#pragma once
// The desktop clipboard as the capture and the writers use it: a 32-bit sequence number that
// moves at every change of owner (ours included), the owner's process, named formats read one
// at a time, a multi-format write that keeps serving until another program takes over (also one
// that takes a clipboard left without owner, and only then), and the same content offered as the
// PRIMARY selection for a paste whose keys insert that selection.

#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/api/handles.h"

namespace qm::platform {

// Format names with a fixed byte layout that every backend translates (all other names are
// carried as they are): UTF-16LE text ending in one NUL unit, the CF_HTML document ending in one
// NUL byte, the file-drop block (20-byte header, UTF-16LE paths each ending in NUL, one more NUL),
// PNG file bytes.
inline constexpr std::string_view kUnicodeTextFormat = "CF_UNICODETEXT";
inline constexpr std::string_view kHtmlFormat = "HTML Format";
inline constexpr std::string_view kFileDropFormat = "CF_HDROP";
inline constexpr std::string_view kPngFormat = "PNG";

// The largest block one format read returns; a larger one reads as absent.
inline constexpr std::size_t kMaxClipboardFormatBytes = 32u * 1024u * 1024u;

// One format and its bytes, in the layout its name implies.
struct ClipboardEntry {
    std::string format;
    std::string bytes;

    bool operator==(const ClipboardEntry&) const = default;
};

// Why a clipboard call did not complete.
enum class ClipboardFailure {
    kBusy,     // the owner did not answer in time, or the clipboard could not be taken
    kChanged,  // the sequence number was not the one the caller expected
    kFailed,   // anything else; the message says what
};

// A failed clipboard call.
struct ClipboardError {
    ClipboardFailure failure = ClipboardFailure::kFailed;
    std::string message;
};

// Who put the current content on the clipboard.
struct ClipboardOwner {
    ProcessId process_id = 0;  // 0 when the desktop cannot tell
    bool own = false;          // the owner window is one of this process's

    bool operator==(const ClipboardOwner&) const = default;
};

// The text of the PRIMARY selection and who holds it.
struct SelectionText {
    ProcessId owner_process = 0;  // 0 when the desktop cannot tell
    std::string text;             // UTF-8 as the owner served it

    bool operator==(const SelectionText&) const = default;
};

// Called with the new sequence number after every owner change, on a backend thread; it must not
// call back into the clipboard (a read or write would wait for the thread that runs it).
using ClipboardChangeCallback = std::function<void(std::uint32_t sequence)>;

// Keeps a change callback installed; destroying it removes the callback (and waits for a call
// that is running).
class ClipboardSubscription {
public:
    virtual ~ClipboardSubscription();
};

// A read of one format: the bytes, or none when the format is absent or over the cap.
using ClipboardRead = std::expected<std::optional<std::string>, ClipboardError>;

// The system clipboard.
class Clipboard {
public:
    virtual ~Clipboard();

    // The counter that advances at every owner change; it wraps at 2^32. 0 only for a clipboard
    // that cannot be read (a backend that counts skips it).
    virtual std::uint32_t sequence_number() const = 0;
    // The sequence number once every owner change the desktop made before the call is counted:
    // where changes are heard of on a thread of their own (X11's events) sequence_number may not
    // count one made a moment ago yet. The same as sequence_number where changes are counted as
    // they are made.
    virtual std::uint32_t sequence_number_synced();
    // The current owner; none when nobody owns the clipboard.
    virtual std::optional<ClipboardOwner> owner() const = 0;
    // The format names the current content offers.
    virtual std::expected<std::vector<std::string>, ClipboardError> available_formats() = 0;
    // One format of the current content.
    virtual ClipboardRead read_format(std::string_view format) = 0;
    // The format names, and one format, of the content the change numbered `sequence` put on
    // the clipboard: kChanged once another change came before that content's owner was asked.
    // What the owner answered is that content, also when the next change came while the answer
    // was on its way (an owner answers what it was asked while it held the clipboard).
    virtual std::expected<std::vector<std::string>, ClipboardError> available_formats_at(
        std::uint32_t sequence) = 0;
    virtual ClipboardRead read_format_at(std::uint32_t sequence, std::string_view format) = 0;
    // Takes the clipboard with the entries (in order), when `expected_sequence` is given only if
    // the sequence number still equals it; answers the sequence number of the write.
    virtual std::expected<std::uint32_t, ClipboardError> write(
        const std::vector<ClipboardEntry>& entries,
        std::optional<std::uint32_t> expected_sequence) = 0;
    // Makes what this process serves on the clipboard (its write numbered `expected_sequence`,
    // when given) the PRIMARY selection as well, for a paste whose key chord inserts PRIMARY in
    // the target. PRIMARY is held until another program takes it; later writes to the clipboard
    // leave it as it is, and the sequence number does not move. kChanged when the clipboard no
    // longer holds this process's write (or not the one numbered `expected_sequence`). A desktop
    // without a PRIMARY selection has nothing to own and succeeds.
    virtual std::expected<void, ClipboardError> offer_as_primary(
        std::optional<std::uint32_t> expected_sequence);
    // The PRIMARY selection's text as its owner serves it now (a text field that selected its
    // text serves that text), with the owner's process; none when nobody holds PRIMARY, the owner
    // offers no text or the desktop has no such selection; busy when the owner does not answer.
    virtual std::expected<std::optional<SelectionText>, ClipboardError> read_primary_text();
    // Takes the clipboard with the entries, as `write` does, while nobody owns it: only when no
    // owner came after the change numbered `ownerless_sequence`, which left it without one
    // (kChanged otherwise). The desktop itself decides where it can, so that an owner that took
    // the clipboard a moment ago is never displaced; answers the sequence number of the write.
    virtual std::expected<std::uint32_t, ClipboardError> take_when_ownerless(
        const std::vector<ClipboardEntry>& entries, std::uint32_t ownerless_sequence);
    // Installs a change callback.
    virtual std::unique_ptr<ClipboardSubscription> subscribe(ClipboardChangeCallback callback) = 0;
    // Called once as the process ends: when it still owns the content and the desktop has a
    // clipboard manager, hands the content over and serves it until the manager has it (or
    // stops answering), so that a copy outlives the program; true when the manager took it.
    virtual bool hand_over_at_exit() = 0;
};

}  // namespace qm::platform
