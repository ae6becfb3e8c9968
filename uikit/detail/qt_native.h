#pragma once
// Internal: builds the NativeWindow handle of a QWindow (used by the window code).

#include <QWindow>

#include "uikit/native_window.h"

namespace qm::uikit::detail {

// The native handle of `window`, which must outlive it.
NativeWindow make_native_window(QWindow& window);
// The QWindow behind a handle.
QWindow& qt_window(const NativeWindow& native);

}  // namespace qm::uikit::detail
