#include "bridge/history_shape_methods.h"
