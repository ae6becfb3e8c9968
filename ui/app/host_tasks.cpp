#include "ui/app/host_tasks.h"
