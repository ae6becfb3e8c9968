#include "ui/app/window_report_task.h"
