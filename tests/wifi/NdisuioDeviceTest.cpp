/*
 * Tests NdisuioDevice against a scripted driver: the name it opens and the request it sends first,
 * the loop that enumerates bindings, the decoding of binding texts from a reply, the UTF-16 name
 * sent to open an adapter, and how LastOk and LastErrorText follow replies. ScriptedChannel builds
 * the device over a fake driver, whose open can fail with a given errno. Each queued reply answers
 * the next request in order, and Requests or Sent show what was sent, as code, input bytes and
 * output size.
 */
#include "ScriptedChannel.h"
#include "ScriptedReplies.h"

#include "platform/SystemMessageText.h"
#include "platform/Utf16Text.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>

namespace trawlet::test {
namespace {

using namespace ndisuio;

TEST(NdisuioDeviceTest, OpensTheDriverByItsNameAndWaitsForItsBindings)
{
    ScriptedChannel channel;
    // The literal's doubled backslashes make a 12-character name, as the size check confirms.
    EXPECT_EQ(channel.driver->OpenedName(), std::string("\\\\.\\\\Ndisuio"));
    EXPECT_EQ(channel.driver->OpenedName().size(), 12u);
    // Construction alone sends exactly one request, with no input and no output buffer, and leaves
    // LastOk true with an empty error text.
    ASSERT_EQ(channel.driver->Requests().size(), 1u);
    EXPECT_EQ(channel.driver->Requests()[0].code, 0x12C810u);
    EXPECT_TRUE(channel.driver->Requests()[0].input.empty());
    EXPECT_EQ(channel.driver->Requests()[0].outputSize, 0u);
    EXPECT_TRUE(channel.device->LastOk());
    EXPECT_EQ(channel.device->LastErrorText(), "");
}

TEST(NdisuioDeviceTest, AMissingDriverLeavesAChannelWhoseEveryRequestFails)
{
    ScriptedChannel channel(ENOENT);
    EXPECT_FALSE(channel.device->LastOk());
    EXPECT_EQ(channel.device->LastErrorText(), SystemMessageText(ENOENT));

    EXPECT_TRUE(channel.device->EnumerateBindings().empty());
    // Later calls report EBADF, not the open's ENOENT, and none of them reaches the driver, as the
    // empty request list shows.
    EXPECT_EQ(channel.device->LastErrorText(), SystemMessageText(EBADF));
    EXPECT_FALSE(channel.device->OpenAdapter("wlan0"));
    EXPECT_TRUE(channel.device->ScanNetworks().empty());
    EXPECT_TRUE(channel.driver->Requests().empty());
}

TEST(NdisuioDeviceTest, NoBindingGivesAnEmptyListAndTheEndOfListText)
{
    ScriptedChannel channel;
    // A reply is its error, its bytes and a third part. ENODATA on the first query ends the list
    // at once.
    channel.driver->Queue({ENODATA, {}, {}});
    EXPECT_TRUE(channel.device->EnumerateBindings().empty());
    EXPECT_FALSE(channel.device->LastOk());
    // Reaching the end of the list still leaves LastOk false with the ENODATA text, even though an
    // empty list is a normal result.
    EXPECT_EQ(channel.device->LastErrorText(), SystemMessageText(ENODATA));
}

TEST(NdisuioDeviceTest, ThreeBindingsComeInIndexOrderAndTheFourthQueryEndsTheList)
{
    ScriptedChannel channel;
    channel.driver->Queue(BindingReply(0, "wlan0", "802.11 adapter phy0 (iwlwifi)"));
    channel.driver->Queue(BindingReply(1, "wlp2s0", "second"));
    // Non-ASCII texts, including a character outside the Basic Multilingual Plane, check that the
    // UTF-16 reply is decoded to UTF-8, surrogate pair included.
    channel.driver->Queue(BindingReply(2, "wlän1", "Gerät ✓ 𝄞"));
    channel.driver->Queue({ENODATA, {}, {}});

    const auto bindings = channel.device->EnumerateBindings();
    ASSERT_EQ(bindings.size(), 3u);
    EXPECT_EQ(bindings[0].deviceName, "wlan0");
    EXPECT_EQ(bindings[0].description, "802.11 adapter phy0 (iwlwifi)");
    EXPECT_EQ(bindings[1].deviceName, "wlp2s0");
    EXPECT_EQ(bindings[2].deviceName, "wlän1");
    EXPECT_EQ(bindings[2].description, "Gerät ✓ 𝄞");
    EXPECT_FALSE(channel.device->LastOk());
    EXPECT_EQ(channel.device->LastErrorText(), SystemMessageText(ENODATA));

    // Queries run for index 0 to 3 and stop at the first failing reply, so three bindings take
    // four queries.
    const auto sent = channel.Sent();
    ASSERT_EQ(sent.size(), 4u);
    for (std::uint32_t i = 0; i < 4; ++i) {
        EXPECT_EQ(sent[i].code, 0x12C80Cu);
        ASSERT_EQ(sent[i].input.size(), 20u);
        // Each query's 20-byte input begins with the binding index as a little-endian 32-bit word,
        // and each offers a 1024-byte output buffer.
        EXPECT_EQ(LoadLe32(sent[i].input.data()), i);
        EXPECT_EQ(sent[i].outputSize, 1024u);
    }
}

TEST(NdisuioDeviceTest, BindingTextsDropZeroUnitsAndStopAtTheEndOfTheReply)
{
    ScriptedChannel channel;
    // "wl\0an0" with its terminator counted, then a description whose length
    // runs far past the reply and an offset beyond the buffer.
    std::vector<std::uint8_t> reply(kQueryBindingHeaderSize);
    // 'w', 'l', a zero unit, 'a', 'n', '0', then a terminator: seven UTF-16 units in 14 bytes. The
    // zero units are dropped, leaving "wlan0".
    const std::vector<std::uint8_t> name = {'w', 0, 'l', 0, 0, 0, 'a', 0, 'n', 0, '0', 0, 0, 0};
    Put32(reply, kDeviceNameOffsetOffset, 20);
    Put32(reply, kDeviceNameLengthOffset, static_cast<std::uint32_t>(name.size()));
    // Offset 26 is three units into the name, so the description reads "an0" from the same bytes,
    // and its huge length is cut at the end of the reply.
    Put32(reply, kDeviceDescrOffsetOffset, 20 + 6);
    Put32(reply, kDeviceDescrLengthOffset, 0xFFFFFFF0u);
    reply.insert(reply.end(), name.begin(), name.end());
    channel.driver->Queue({0, reply, {}});
    auto second = BindingReply(1, "wlan1", "x");
    // A name offset past the buffer gives an empty name, while this reply's description still
    // decodes.
    Put32(second.bytes, kDeviceNameOffsetOffset, 0xFFFFFFFEu);
    channel.driver->Queue(second);
    channel.driver->Queue({ENODATA, {}, {}});

    const auto bindings = channel.device->EnumerateBindings();
    ASSERT_EQ(bindings.size(), 2u);
    EXPECT_EQ(bindings[0].deviceName, "wlan0");
    EXPECT_EQ(bindings[0].description, "an0");
    EXPECT_EQ(bindings[1].deviceName, "");
    EXPECT_EQ(bindings[1].description, "x");
}

TEST(NdisuioDeviceTest, OpenAdapterSendsTheNameAsUtf16WithoutItsTerminator)
{
    struct Case {
        std::string name;
        std::vector<std::uint8_t> sent;
    };
    const Case cases[] = {
        {"wlp3s0ab", {'w', 0, 'l', 0, 'p', 0, '3', 0, 's', 0, '0', 0, 'a', 0, 'b', 0}},
        {"wlän", {'w', 0, 'l', 0, 0xE4, 0, 'n', 0}},
        {"", {}},
    };
    for (const auto& c : cases) {
        ScriptedChannel channel;
        // An empty queued reply is a success carrying no data.
        channel.driver->Queue({});
        EXPECT_TRUE(channel.device->OpenAdapter(c.name)) << c.name;
        ASSERT_EQ(channel.Sent().size(), 1u);
        EXPECT_EQ(channel.Sent()[0].code, 0x12C800u);
        EXPECT_EQ(channel.Sent()[0].input, c.sent) << c.name;
        EXPECT_EQ(channel.Sent()[0].outputSize, 0u);
    }
}

TEST(NdisuioDeviceTest, OnlyFailuresWriteTheTextAndOnlyBindingRequestsMoveLastOk)
{
    ScriptedChannel channel;
    channel.driver->Queue({ENODATA, {}, {}});
    channel.device->EnumerateBindings();
    ASSERT_FALSE(channel.device->LastOk());

    // A successful OpenAdapter sets LastOk true but leaves the earlier ENODATA text in place.
    channel.driver->Queue({});
    EXPECT_TRUE(channel.device->OpenAdapter("wlan0"));
    EXPECT_TRUE(channel.device->LastOk());
    EXPECT_EQ(channel.device->LastErrorText(), SystemMessageText(ENODATA));

    channel.driver->Queue({EOPNOTSUPP, {}, {}});
    std::vector<std::uint8_t> request(1024);
    // A failing OID query writes its error text yet leaves LastOk as it was, true.
    EXPECT_FALSE(channel.device->QueryOidValue(request));
    EXPECT_TRUE(channel.device->LastOk());
    EXPECT_EQ(channel.device->LastErrorText(), SystemMessageText(EOPNOTSUPP));

    channel.driver->Queue({ENODEV, {}, {}});
    // A failing OpenAdapter clears LastOk and writes its own error text.
    EXPECT_FALSE(channel.device->OpenAdapter("wlan9"));
    EXPECT_FALSE(channel.device->LastOk());
    EXPECT_EQ(channel.device->LastErrorText(), SystemMessageText(ENODEV));
}

}  // namespace
}  // namespace trawlet::test
