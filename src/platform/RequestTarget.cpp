/*
 * Copies of a target share one heap-held atomic flag, so closing any copy closes them all.
 */
#include "platform/RequestTarget.h"

namespace trawlet {

RequestTarget::RequestTarget() : open(std::make_shared<std::atomic<bool>>(true)) {}

void RequestTarget::Close() { open->store(false); }

bool RequestTarget::IsOpen() const { return open->load(); }

}  // namespace trawlet
