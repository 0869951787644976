#pragma once

// Builds IPv4 datagrams byte by byte for tests and benchmarks.

#include <cstdint>
#include <initializer_list>
#include <string_view>
#include <vector>

namespace trawlet::testing {

class DatagramBuilder {
public:
    // A 20-byte IPv4 header with the given protocol and addresses.
    DatagramBuilder(std::uint8_t protocol, std::initializer_list<std::uint8_t> source,
                    std::initializer_list<std::uint8_t> destination)
    {
        bytes.reserve(64);
        for (std::uint8_t b : {std::uint8_t{0x45}, std::uint8_t{0x00}, std::uint8_t{0}, std::uint8_t{0},
                               std::uint8_t{0x12}, std::uint8_t{0x34}, std::uint8_t{0x40}, std::uint8_t{0x00},
                               std::uint8_t{64}, protocol, std::uint8_t{0xAB}, std::uint8_t{0xCD}})
            bytes.push_back(b);
        for (std::uint8_t b : source)
            bytes.push_back(b);
        for (std::uint8_t b : destination)
            bytes.push_back(b);
    }

    // Options for the IP header, a whole number of 32-bit words; before the
    // transport header. The IHL grows with them.
    DatagramBuilder& IpOptions(std::initializer_list<std::uint8_t> options)
    {
        bytes.insert(bytes.end(), options);
        bytes[0] = static_cast<std::uint8_t>(0x40 | (bytes.size() / 4 & 0x0F));
        return *this;
    }

    DatagramBuilder& Udp(std::uint16_t sourcePort, std::uint16_t destinationPort)
    {
        Put16(sourcePort);
        Put16(destinationPort);
        Put16(8);
        Put16(0xBEEF);
        return *this;
    }

    // A 20-byte TCP header; flags is byte 13, byte12 carries the data offset.
    DatagramBuilder& Tcp(std::uint16_t sourcePort, std::uint16_t destinationPort, std::uint8_t flags = 0x18,
                         std::uint8_t byte12 = 0x50)
    {
        Put16(sourcePort);
        Put16(destinationPort);
        Put32(0x01020304);
        Put32(0x0A0B0C0D);
        bytes.push_back(byte12);
        bytes.push_back(flags);
        Put16(65535);
        Put16(0x1234);
        Put16(0);
        return *this;
    }

    DatagramBuilder& Bytes(std::string_view data)
    {
        bytes.insert(bytes.end(), data.begin(), data.end());
        return *this;
    }

    DatagramBuilder& Bytes(std::initializer_list<std::uint8_t> data)
    {
        bytes.insert(bytes.end(), data);
        return *this;
    }

    // The datagram with its total length filled in.
    std::vector<std::uint8_t> Build() const
    {
        std::vector<std::uint8_t> out = bytes;
        out[2] = static_cast<std::uint8_t>(out.size() >> 8);
        out[3] = static_cast<std::uint8_t>(out.size());
        return out;
    }

private:
    void Put16(std::uint16_t v)
    {
        bytes.push_back(static_cast<std::uint8_t>(v >> 8));
        bytes.push_back(static_cast<std::uint8_t>(v));
    }
    void Put32(std::uint32_t v)
    {
        Put16(static_cast<std::uint16_t>(v >> 16));
        Put16(static_cast<std::uint16_t>(v));
    }

    std::vector<std::uint8_t> bytes;
};

}  // namespace trawlet::testing
