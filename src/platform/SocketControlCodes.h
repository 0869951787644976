#pragma once

#include <cstdint>

namespace trawlet {

// The receive-all control code of the Windows socket library, kept because
// the socket wrapper's IoControl has always answered it. NetSocket::IoControl
// turns it into promiscuous membership (PACKET_ADD_MEMBERSHIP) of the
// interface a packet socket is bound to.
inline constexpr std::uint32_t SIO_RCVALL = 0x98000001;

}  // namespace trawlet
