#pragma once
// Internal: rasterising a scene with QPainter.

#include <QPainter>

#include "uikit/scene.h"

namespace qm::uikit {

// Paints the scene's primitives in order, antialiased. The painter's transform maps logical
// pixels to device pixels (it carries the scale factor); rasters (shadows, icons, scaled
// images) are made at device resolution and cached with the scene.
void render_scene(const Scene& scene, QPainter& painter);

}  // namespace qm::uikit
