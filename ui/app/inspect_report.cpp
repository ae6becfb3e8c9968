#include "ui/app/inspect_report.h"
