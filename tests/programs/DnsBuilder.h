#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

namespace trawlet::testing {

// DNS messages byte by byte: a header, then whatever the test appends
// (names as labels or pointers, records), with the counts given.
class DnsBuilder {
public:
    DnsBuilder(std::uint16_t flags, std::uint16_t questions, std::uint16_t answers, std::uint16_t authorities = 0,
               std::uint16_t additional = 0)
    {
        for (const std::uint16_t v : {std::uint16_t{0x1234}, flags, questions, answers, authorities, additional})
            Put16(v);
    }

    std::size_t Offset() const { return bytes.size(); }

    // "www.example.com" as labels, ended by a zero byte unless `pointer`
    // (then by a pointer to that offset).
    DnsBuilder& Name(const std::string& dotted, int pointer = -1)
    {
        std::size_t start = 0;
        while (start < dotted.size()) {
            std::size_t end = dotted.find('.', start);
            if (end == std::string::npos)
                end = dotted.size();
            bytes.push_back(static_cast<std::uint8_t>(end - start));
            bytes.insert(bytes.end(), dotted.begin() + static_cast<long>(start),
                         dotted.begin() + static_cast<long>(end));
            start = end + 1;
        }
        if (pointer >= 0)
            return Pointer(static_cast<std::uint16_t>(pointer));
        bytes.push_back(0);
        return *this;
    }
    DnsBuilder& Pointer(std::uint16_t offset) { return Put16(static_cast<std::uint16_t>(0xC000 | offset)); }
    DnsBuilder& Question() { return Put16(1).Put16(1); }
    // Type, class IN, TTL 60, then the data length and data.
    DnsBuilder& Record(std::uint16_t type, std::initializer_list<std::uint8_t> data)
    {
        Put16(type).Put16(1).Put16(0).Put16(60).Put16(static_cast<std::uint16_t>(data.size()));
        bytes.insert(bytes.end(), data.begin(), data.end());
        return *this;
    }
    // A record header whose data (a name) the caller appends; its length is
    // `length`.
    DnsBuilder& RecordHeader(std::uint16_t type, std::uint16_t length)
    {
        return Put16(type).Put16(1).Put16(0).Put16(60).Put16(length);
    }
    DnsBuilder& Bytes(std::initializer_list<std::uint8_t> data)
    {
        bytes.insert(bytes.end(), data.begin(), data.end());
        return *this;
    }
    DnsBuilder& Put16(std::uint16_t v)
    {
        bytes.push_back(static_cast<std::uint8_t>(v >> 8));
        bytes.push_back(static_cast<std::uint8_t>(v));
        return *this;
    }
    std::vector<std::uint8_t> Build() const { return bytes; }

private:
    std::vector<std::uint8_t> bytes;
};

}  // namespace trawlet::testing
