#include "ui/preview/design_tokens.h"
