#pragma once
// Where a hover preview's image comes from. A preview names its image by an address in the form
// of the loopback API's image routes ("/api/clip/items/{id}/image",
// "/api/clip/favorites/{id}/image", "/api/clip/local-image?path=..."), absolute or relative to
// the API; the popup resolves it inside the process, through the same checks the routes make,
// to a local file, and keys the decoded picture by the file's identity and the theme. No HTTP
// request is ever sent. Nothing here takes a lock; the calls run on blocking workers.

#include <cstdint>
#include <string>
#include <string_view>

#include "core/util/expected.h"

namespace qm {

class HoverPopupHost;

// The most encoded bytes one hover image may have; a larger file is never read.
inline constexpr std::uint64_t kHoverImageDecodeBudget = 67'108'864;

inline constexpr std::string_view kMissingImagePathText = "Missing image path";
inline constexpr std::string_view kHoverImageUnavailableText = "Hover image unavailable";
inline constexpr std::string_view kUnsupportedHoverImageText = "Unsupported hover image";
inline constexpr std::string_view kMissingImageIdText = "Missing image id";
inline constexpr std::string_view kHoverImageOverBudgetText =
    "Hover image exceeds the decode budget";

// The older web front end's path prefix, dropped before an address is matched.
inline constexpr std::string_view kLegacyProxyPrefix = "/__quill-stowlark";

// The local file an image address names. A local-image address names the file its first
// "path" query member names, as the local-image route takes it (resolve_local_image_file). An
// address that is not an absolute URL is read relative to "http://127.0.0.1:<api_port>". The
// URL's error text, "Missing image path", "Hover image unavailable", "Unsupported hover image",
// "Missing image id" or the item image service's message.
Expected<std::string, std::string> resolve_hover_image_path(const HoverPopupHost& host,
                                                            std::uint16_t api_port,
                                                            std::string_view address);

// The record id that an address's id segment carries, form-decoded ("%20" and "+" both give a
// space); it ends at the first "&" or "#". "Missing image id" when nothing is left of it.
Expected<std::string, std::string> decode_hover_image_id(std::string_view segment);

// The image cache's key of a file in one theme: "<dark>:<path>:<size>:<mtime>", where dark is
// "true" or "false" and mtime the modification time as "<seconds>.<nanoseconds>". The system's
// error text when the file's metadata cannot be read (links followed); "Hover image exceeds the
// decode budget" for a file above 64 MiB.
Expected<std::string, std::string> hover_image_file_key(std::string_view path, bool dark);

}  // namespace qm
