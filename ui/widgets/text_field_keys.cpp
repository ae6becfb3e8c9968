// The header is a template; this file places it in the widgets library (and checks that it
// compiles on its own).
#include "ui/widgets/text_field_keys.h"
