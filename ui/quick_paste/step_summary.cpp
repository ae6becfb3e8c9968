#include "ui/quick_paste/step_summary.h"
