#include "ui/app/run_flow.h"
