#include "core/runtime/async_runtime.h"
