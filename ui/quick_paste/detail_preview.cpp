#include "ui/quick_paste/detail_preview.h"
