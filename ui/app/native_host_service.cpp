#include "ui/app/native_host_service.h"
