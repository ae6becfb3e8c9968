#include "ui/app/command_line.h"
