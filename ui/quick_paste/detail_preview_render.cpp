#include "ui/quick_paste/detail_preview_render.h"
