#pragma once
// The window's process-filter presets and overlay opening, the source-process icons and the
// window background picture, each loaded off the UI thread.

namespace qm {

struct WindowExtrasState {};

}  // namespace qm
