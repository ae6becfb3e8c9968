#pragma once
// SVG documents drawn as icons: the source is kept as bytes and rasterised at the size it is
// drawn (in device pixels), its alpha used as a mask filled with one colour.

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/util/expected.h"
#include "uikit/geometry.h"

namespace qm::uikit {

// An SVG document: immutable bytes with a process-unique id (copies share it). Rasters are
// cached per (id, size), so keep one source per icon rather than making one per frame.
class SvgSource {
public:
    // The document, checked to parse; an error text when it does not.
    static Expected<SvgSource, std::string> from_bytes(std::vector<std::uint8_t> bytes);
    static Expected<SvgSource, std::string> from_text(std::string_view text);

    std::uint64_t id() const { return id_; }
    std::span<const std::uint8_t> bytes() const { return *bytes_; }
    // The document's own size (its width and height, else its view box) in pixels.
    Size intrinsic_size() const { return intrinsic_size_; }

    bool operator==(const SvgSource& other) const { return id_ == other.id_; }

private:
    SvgSource(std::shared_ptr<const std::vector<std::uint8_t>> bytes, Size intrinsic_size);

    std::shared_ptr<const std::vector<std::uint8_t>> bytes_;
    Size intrinsic_size_;
    std::uint64_t id_;
};

}  // namespace qm::uikit
