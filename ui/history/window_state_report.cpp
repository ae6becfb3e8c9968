#include "ui/history/window_state_report.h"
