#include "platform/api/input_sender.h"

namespace qm::platform {

InputSender::~InputSender() = default;

}  // namespace qm::platform
