#pragma once
// A reply (or event) that xcb allocated with malloc, freed with it.

#include <cstdlib>
#include <memory>

namespace qm::platform::x11 {

template <class Reply>
using ReplyPtr = std::unique_ptr<Reply, decltype(&std::free)>;

}  // namespace qm::platform::x11
