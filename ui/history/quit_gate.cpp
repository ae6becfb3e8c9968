#include "ui/history/quit_gate.h"
