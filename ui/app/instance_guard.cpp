#include "ui/app/instance_guard.h"
