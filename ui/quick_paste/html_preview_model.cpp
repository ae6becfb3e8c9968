#include "ui/quick_paste/html_preview_model.h"
