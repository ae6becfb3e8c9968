#pragma once
// The settings catalogue: the configuration pages a settings surface offers, one entry per
// configuration id with its label in the process-wide UI language. The settings window reads
// it directly; the router's settings.catalog.get adds its own entry on top.

#include "core/util/json.h"

namespace qm {

// {"configs": [{"id", "label"}, ...]}: the ten pages in their fixed order. The label follows
// the process-wide resolved UI language (Chinese or English: the setting with System already
// decided by the desktop's language). Cannot fail.
Json get_settings_catalog();

}  // namespace qm
