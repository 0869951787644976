#pragma once

// Builds IPv6 datagrams byte by byte for tests and fuzzers: the fixed header,
// then extension headers and a transport header, each appended one after the
// other with the previous next header field pointing at it.

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <vector>

namespace trawlet::testing {

class Ipv6DatagramBuilder {
public:
    // A 40-byte header from 2001:db8::1 to 2001:db8::2, hop limit 64, with
    // No Next Header until something is appended.
    Ipv6DatagramBuilder()
    {
        bytes = {0x60, 0, 0, 0, 0, 0, 59, 64};
        for (int side = 1; side <= 2; ++side) {
            for (std::uint8_t b : {0x20, 0x01, 0x0d, 0xb8})
                bytes.push_back(b);
            bytes.insert(bytes.end(), 11, 0);
            bytes.push_back(static_cast<std::uint8_t>(side));
        }
    }

    // Hop-by-Hop (0), Routing (43) or Destination Options (60): `units` sets
    // the length field, for (units + 1) * 8 bytes in all.
    Ipv6DatagramBuilder& Extension(std::uint8_t type, std::uint8_t units = 0)
    {
        Chain(type, true);
        bytes.push_back(59);
        bytes.push_back(units);
        bytes.insert(bytes.end(), (units + 1) * 8 - 2, 0);
        return *this;
    }

    // offset in units of 8 bytes.
    Ipv6DatagramBuilder& Fragment(std::uint16_t offset, bool more)
    {
        Chain(44, true);
        bytes.push_back(59);
        bytes.push_back(0);
        const unsigned field = static_cast<unsigned>(offset) << 3 | (more ? 1U : 0U);
        bytes.push_back(static_cast<std::uint8_t>(field >> 8));
        bytes.push_back(static_cast<std::uint8_t>(field));
        for (std::uint8_t b : {0xCA, 0xFE, 0xF0, 0x0D})
            bytes.push_back(b);
        return *this;
    }

    // Authentication: `words` is the length field, for (words + 2) * 4 bytes.
    Ipv6DatagramBuilder& Authentication(std::uint8_t words = 4)
    {
        Chain(51, true);
        bytes.push_back(59);
        bytes.push_back(words);
        bytes.insert(bytes.end(), (words + 2) * 4 - 2, 0xA5);
        return *this;
    }

    // Points the last next header field at `type` and appends `body` as is:
    // ESP, an unknown header or a header meant to be broken.
    Ipv6DatagramBuilder& Raw(std::uint8_t type, std::initializer_list<std::uint8_t> body)
    {
        Chain(type);
        bytes.insert(bytes.end(), body);
        return *this;
    }

    Ipv6DatagramBuilder& Udp(std::uint16_t sourcePort, std::uint16_t destinationPort)
    {
        Chain(17);
        Put16(sourcePort);
        Put16(destinationPort);
        Put16(8);
        Put16(0xBEEF);
        return *this;
    }

    // A 20-byte TCP header with PSH and ACK.
    Ipv6DatagramBuilder& Tcp(std::uint16_t sourcePort, std::uint16_t destinationPort)
    {
        Chain(6);
        Put16(sourcePort);
        Put16(destinationPort);
        for (std::uint8_t b : {1, 2, 3, 4, 0xA, 0xB, 0xC, 0xD, 0x50, 0x18, 0xFF, 0xFF, 0x12, 0x34, 0, 0})
            bytes.push_back(b);
        return *this;
    }

    Ipv6DatagramBuilder& Bytes(std::initializer_list<std::uint8_t> data)
    {
        bytes.insert(bytes.end(), data);
        return *this;
    }

    std::size_t Size() const { return bytes.size(); }

    // The datagram with its payload length filled in.
    std::vector<std::uint8_t> Build() const { return BuildWithPayloadLength(bytes.size() - 40); }

    // The datagram with any payload length, true or not.
    std::vector<std::uint8_t> BuildWithPayloadLength(std::size_t payloadLength) const
    {
        std::vector<std::uint8_t> out = bytes;
        out[4] = static_cast<std::uint8_t>(payloadLength >> 8);
        out[5] = static_cast<std::uint8_t>(payloadLength);
        return out;
    }

private:
    // Points the last next header field at a header of `type` about to be
    // appended; an extension header's own field comes first in it.
    void Chain(std::uint8_t type, bool extension = false)
    {
        bytes[nextHeaderAt] = type;
        if (extension)
            nextHeaderAt = bytes.size();
    }
    void Put16(std::uint16_t v)
    {
        bytes.push_back(static_cast<std::uint8_t>(v >> 8));
        bytes.push_back(static_cast<std::uint8_t>(v));
    }

    std::vector<std::uint8_t> bytes;
    std::size_t nextHeaderAt = 6;  // where the last header's next header field is
};

}  // namespace trawlet::testing
