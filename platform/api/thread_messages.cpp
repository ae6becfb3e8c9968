/*
 * Defines the virtual destructors of both interfaces out of line.
 */
#include "platform/api/thread_messages.h"

namespace qm::platform {

MessageQueue::~MessageQueue() = default;
ThreadMessages::~ThreadMessages() = default;

}  // namespace qm::platform
