#include "core/util/free_memory.h"

#include <malloc.h>

namespace qm {

void give_back_free_memory() {
#if !defined(__SANITIZE_ADDRESS__)
    (void)::malloc_trim(0);
#endif
}

}  // namespace qm
