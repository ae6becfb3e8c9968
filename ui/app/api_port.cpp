#include "ui/app/api_port.h"
