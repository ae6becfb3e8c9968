#include "ui/filters/category_tab_builder.h"
