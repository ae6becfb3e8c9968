#include "ui/content/content_image.h"

#include <utility>

namespace qm {

ImageHolder make_image_holder(uikit::Image image) {
    return std::make_shared<const uikit::Image>(std::move(image));
}

}  // namespace qm
