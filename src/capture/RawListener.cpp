#include "capture/RawListener.h"

#include <vector>

namespace trawlet {

RawListener::RawListener(PacketCallback packetCallback, PacketSocketSource source)
    : packetCallback(std::move(packetCallback)), source(std::move(source))
{
}

RawListener::~RawListener()
{
    Stop();
}

bool RawListener::Start(const std::string& address, std::uint16_t port)
{
    Stop();
    socket = std::make_unique<PacketSocket>(source);
    if (!socket->Listen(address, port)) {
        return false;
    }
    if (!socket->SetReceiveAll(true)) {
        return false;
    }
    return WorkerThread::Start();
}

void RawListener::Interrupt()
{
    if (socket) {
        socket->Close();
    }
}

std::string RawListener::GetErrorText() const
{
    return socket ? socket->GetErrorText() : std::string();
}

bool RawListener::IsOpen() const
{
    return socket && socket->IsOpen();
}

int RawListener::InterfaceIndex() const
{
    return socket ? socket->InterfaceIndex() : 0;
}

bool RawListener::ReadStatistics(std::uint32_t& packets, std::uint32_t& drops)
{
    return socket && socket->ReadStatistics(packets, drops);
}

void RawListener::Run()
{
    // On the heap: 64 KiB is too much for a thread's stack to spare lightly.
    std::vector<std::uint8_t> buffer(kBufferSize);
    ReceivedDatagram datagram;
    datagram.buffer = buffer;
    datagram.ifindex = socket->InterfaceIndex();
    while (IsRunning()) {
        datagram.count = socket->Receive(buffer.data(), kBufferSize);
        datagram.captured = socket->LastCaptured();
        datagram.timestampNs = socket->LastTimestampNs();
        packetCallback(datagram);
    }
}

}  // namespace trawlet
