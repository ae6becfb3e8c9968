#pragma once
// The window state report written for automated checks, and the render statistics it reports.

namespace qm {

struct PreviewRenderStats {};

}  // namespace qm
