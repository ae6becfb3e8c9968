#pragma once
// A bare styled box for building styles with the builder methods.

#include "uikit/styled.h"

namespace qm::uikit::test_support {

struct StyledBox : Styled<StyledBox> {
    Style s;
    Style& style() { return s; }
};

}  // namespace qm::uikit::test_support
