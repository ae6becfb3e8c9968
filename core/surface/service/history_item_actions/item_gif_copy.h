#pragma once
// The GIF copy of an image clip, as the router's clip.items.copyGif and the history window's
// copy as GIF both run it: the clip's image file read, written as a GIF file into the data
// root's "ClipboardExports" folder (the host's GifExport), and that file put on the clipboard as
// a file list with a messenger image element. The whole sequence holds the clipboard write lock,
// so that a paste asked for meanwhile waits until the GIF is on the clipboard.

#include <filesystem>
#include <string>
#include <string_view>

#include "core/host/host_handle.h"
#include "core/surface/surface_guard.h"
#include "core/util/operation_error.h"

namespace qm {

// The folder GIF copies are written to: "ClipboardExports" in the data root's Image folder.
std::filesystem::path gif_exports_folder(const HostCore& host);

// The GIF copy of the clip, under the clipboard write lock: `guard` (a session's check; empty
// passes), the image, `guard`, the export, `guard`, the payload ("GIF file not found." (not
// found) when the file vanished meanwhile), `guard`, then the write through the handle's
// clipboard-write hook (or directly) with `guard` as the write's own check. Each failure ends
// the copy with its own text; a GIF file once made stays in the folder.
OperationResult<void> copy_item_image_as_gif(const HostCore& host, std::string_view id,
                                             const SurfaceGuard& guard);

}  // namespace qm
