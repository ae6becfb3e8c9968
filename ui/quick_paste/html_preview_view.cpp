#include "ui/quick_paste/html_preview_view.h"
