#include "bridge/clip_item_methods.h"
