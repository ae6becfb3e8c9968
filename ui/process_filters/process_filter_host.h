#pragma once
// What the process filter editor asks of the host: the processes the stored clips came from,
// which it offers as the presets' catalogue. Declared here, with the editor; ui/app implements it
// over the host's own operation and the composition hands it to the editor's page. The call may
// take the host's locks itself and runs on the background executor: call it without locks held.

#include <string>

#include "core/util/expected.h"
#include "core/util/json.h"

namespace qm {

class ProcessFilterHost {
public:
    virtual ~ProcessFilterHost() = default;

    // The source processes of the stored clips, as the host lists them (an array of
    // {"exeName", "lastSeen", "itemCount"}); its failure's text.
    virtual Expected<Json, std::string> source_processes() const = 0;
};

}  // namespace qm
