// The receive thread's treatment of single frames: addresses, fragment
// bookkeeping, dispatch, and frames that must not be trusted.
#include "FrameReceiver.h"
#include "UnitFrameBuilder.h"

#include <gtest/gtest.h>

#include <random>

namespace {

struct Rx {
    SampleRing ring{4096};
    ReplyQueue replies;
    StatusQueue status;
    LinkAddresses addresses;
    FrameReceiver rx{ring, replies, status, addresses};
    Rx() { addresses.setAdapter(kHost); }

    FrameReceiver::Outcome feed(const UnitFrame& f)
    {
        const auto b = f.bytes();
        return rx.process(b.data(), b.size());
    }
    void feedAll(const std::vector<UnitFrame>& fs)
    {
        for (const auto& f : fs)
            feed(f);
    }
    // Messages readable now, as (tag, index, body).
    std::vector<std::vector<std::uint16_t>> drain()
    {
        std::vector<std::vector<std::uint16_t>> out;
        for (std::int32_t p; (p = ring.Peek()) >= 0;) {
            std::vector<std::uint16_t> body(SampleRing::messageWords(ring.word(std::uint32_t(p))) - 1);
            ring.copyBody(std::uint32_t(p), body.data(), std::uint32_t(body.size()));
            out.push_back(body);
            EXPECT_EQ(ring.Skip(), 1);
        }
        return out;
    }
};

UnitFrame nextMessageStarter(std::uint16_t seq)
{
    UnitFrame f;
    f.sequence = seq;
    f.payload = dataMessage(';', 0, {0, 7});
    return f;
}

std::vector<std::uint16_t> ramp(int n, int start = 0)
{
    std::vector<std::uint16_t> v(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i)
        v[std::size_t(i)] = std::uint16_t(start + i);
    return v;
}

TEST(FrameReceiver, MessageBecomesReadableOnlyWhenTheNextOneBegins)
{
    Rx r;
    r.feed(fragments(dataMessage('f', 3, ramp(10)), 100, 1)[0]);
    EXPECT_EQ(r.ring.Peek(), -1);
    r.feed(nextMessageStarter(2));
    auto msgs = r.drain();
    ASSERT_EQ(msgs.size(), 1u);
    EXPECT_EQ(msgs[0][0], ('f' << 8) | 3);
    EXPECT_EQ(std::vector<std::uint16_t>(msgs[0].begin() + 1, msgs[0].end()), ramp(10));
}

TEST(FrameReceiver, ThreeFragmentMessageReassembles)
{
    Rx r;
    const auto body = ramp(700, 1000);
    auto fs = fragments(dataMessage('f', 0, body), 500, 1);
    ASSERT_EQ(fs.size(), 3u);
    r.feedAll(fs);
    r.feed(nextMessageStarter(2));
    auto msgs = r.drain();
    ASSERT_EQ(msgs.size(), 1u);
    EXPECT_EQ(std::vector<std::uint16_t>(msgs[0].begin() + 1, msgs[0].end()), body);
}

// Broken fragment streams: the affected message goes, the next one survives,
// and the receiver counts what it saw. The counts matter on their own: a
// message broken by a lost fragment is also caught later by its length word,
// so the stored messages alone would not show a missing fragment check.
struct FragmentCase {
    const char* name;
    std::vector<int> order; // indexes into the three fragments of message 1
    bool firstSurvives;
    std::uint64_t lost, orphans, incomplete, gaps;
};

void PrintTo(const FragmentCase& c, std::ostream* os) { *os << c.name; }

class FragmentFaults : public ::testing::TestWithParam<FragmentCase> {};

TEST_P(FragmentFaults, AffectedMessageGoesNextSurvives)
{
    const FragmentCase& c = GetParam();
    Rx r;
    auto fs = fragments(dataMessage('f', 1, ramp(700)), 500, 1);
    for (int i : c.order)
        r.feed(fs[std::size_t(i)]);
    auto next = fragments(dataMessage('f', 2, ramp(5, 50)), 500, 2);
    r.feedAll(next);
    r.feed(nextMessageStarter(3));
    auto msgs = r.drain();
    std::vector<int> channels;
    for (auto& m : msgs)
        channels.push_back(m[0] & 0xFF);
    if (c.firstSurvives)
        EXPECT_EQ(channels, (std::vector<int>{1, 2})) << c.name;
    else
        EXPECT_EQ(channels, (std::vector<int>{2})) << c.name;
    for (auto& m : msgs) {
        if ((m[0] & 0xFF) == 1)
            EXPECT_EQ(m.size(), 701u);
    }
    const auto k = r.rx.counters();
    EXPECT_EQ(k.lostFragments, c.lost) << c.name;
    EXPECT_EQ(k.orphanFragments, c.orphans) << c.name;
    EXPECT_EQ(k.incompleteMessages, c.incomplete) << c.name;
    EXPECT_EQ(k.sequenceGaps, c.gaps) << c.name;
    EXPECT_EQ(k.ringOverflows, 0u) << c.name;
}

INSTANTIATE_TEST_SUITE_P(
    Table, FragmentFaults,
    // lost: a fragment number out of order within a message; orphans: a
    // continuation while no message was open; incomplete: a message begun
    // before the previous one ended; gaps: a message sequence number that
    // jumped (the stream's very first frame has none to follow).
    ::testing::Values(FragmentCase{"complete", {0, 1, 2}, true, 0, 0, 0, 0},
                      FragmentCase{"second lost", {0, 2}, false, 1, 0, 0, 0},
                      FragmentCase{"last lost", {0, 1}, false, 0, 0, 1, 0},
                      FragmentCase{"first lost", {1, 2}, false, 0, 1, 0, 1},
                      FragmentCase{"middle repeated", {0, 1, 1, 2}, false, 1, 0, 0, 0},
                      FragmentCase{"last repeated", {0, 1, 2, 2}, true, 0, 1, 0, 0},
                      FragmentCase{"first two swapped", {1, 0, 2}, false, 1, 1, 0, 1}),
    [](const auto& info) {
        std::string n = info.param.name;
        for (char& ch : n)
            if (ch == ' ')
                ch = '_';
        return n;
    });

TEST(FrameReceiver, LengthCorrectionLocatesTheTrailer)
{
    // Captured 68 bytes with a correction of 4: L = 64, 20 data words.
    Rx r;
    r.rx.setLengthCorrection(4);
    UnitFrame f;
    f.payload = dataMessage('f', 0, ramp(18)); // 40 bytes = 20 words
    auto b = f.bytes();
    ASSERT_EQ(b.size(), 64u);
    b.insert(b.end(), {0xDE, 0xAD, 0xBE, 0xEF}); // what the capture appends
    ASSERT_EQ(r.rx.process(b.data(), b.size()), FrameReceiver::Outcome::Data);
    r.feed(nextMessageStarter(2));
    auto msgs = r.drain();
    ASSERT_EQ(msgs.size(), 1u);
    EXPECT_EQ(msgs[0].size(), 19u); // tag word + 18 samples, after the length word
}

TEST(FrameReceiver, PadCountOnlyOnLastFragmentAndOddBytesIgnored)
{
    Rx r;
    UnitFrame f;
    f.payload = dataMessage(';', 0, {1, 2});
    f.payload.push_back(0x77); // an odd trailing byte inside the padding
    f.pad = 20;
    r.feed(f);
    r.feed(nextMessageStarter(2));
    auto msgs = r.drain();
    ASSERT_EQ(msgs.size(), 1u);
    EXPECT_EQ(msgs[0], (std::vector<std::uint16_t>{(';' << 8), 1, 2}));
}

struct HostileCase {
    const char* name;
    std::vector<std::uint8_t> frame;
    FrameReceiver::Outcome expected;
};

std::vector<HostileCase> hostileCases()
{
    std::vector<HostileCase> v;
    UnitFrame good;
    good.payload = dataMessage('f', 0, ramp(4));
    auto b = good.bytes();
    v.push_back({"empty", {}, FrameReceiver::Outcome::NotForUs});
    v.push_back({"only_addresses", std::vector<std::uint8_t>(b.begin(), b.begin() + 12), FrameReceiver::Outcome::NotForUs});
    v.push_back({"header_without_trailer", std::vector<std::uint8_t>(b.begin(), b.begin() + 20), FrameReceiver::Outcome::Runt});
    v.push_back({"23_bytes", std::vector<std::uint8_t>(b.begin(), b.begin() + 23), FrameReceiver::Outcome::Runt});
    UnitFrame other = good;
    other.dest = kUnit2;
    v.push_back({"other_destination", other.bytes(), FrameReceiver::Outcome::NotForUs});
    UnitFrame bcast = good;
    bcast.dest = kv::kBroadcast;
    v.push_back({"broadcast", bcast.bytes(), FrameReceiver::Outcome::NotForUs});
    UnitFrame ipv4 = good;
    ipv4.etherType = 0x0800;
    v.push_back({"foreign_ethertype", ipv4.bytes(), FrameReceiver::Outcome::NotForUs});
    UnitFrame badPad = good;
    badPad.padField = 200; // points before the start of the payload
    v.push_back({"pad_beyond_payload", badPad.bytes(), FrameReceiver::Outcome::DataDiscarded});
    UnitFrame shortReply;
    shortReply.type = kv::FrameReply;
    shortReply.payload = {0xFF, 0xFF};
    v.push_back({"reply_without_payload", shortReply.bytes(), FrameReceiver::Outcome::Malformed});
    UnitFrame shortStatus;
    shortStatus.type = kv::FrameStatus;
    shortStatus.payload = {0, 12};
    v.push_back({"status_without_words", shortStatus.bytes(), FrameReceiver::Outcome::Malformed});
    UnitFrame unknown = good;
    unknown.type = 9;
    v.push_back({"unknown_type", unknown.bytes(), FrameReceiver::Outcome::Other});
    return v;
}

class HostileFrames : public ::testing::TestWithParam<HostileCase> {};

TEST_P(HostileFrames, DroppedWithoutTouchingQueuesOrStream)
{
    const auto& c = GetParam();
    Rx r;
    // A good message in flight before the hostile frame.
    auto fs = fragments(dataMessage('f', 5, ramp(8)), 500, 1);
    r.feedAll(fs);
    EXPECT_EQ(r.rx.process(c.frame.data(), c.frame.size()), c.expected);
    EXPECT_TRUE(r.replies.empty());
    EXPECT_TRUE(r.status.empty());
    r.feed(nextMessageStarter(2));
    auto msgs = r.drain();
    // The complete message in flight is neither lost nor altered.
    ASSERT_EQ(msgs.size(), 1u);
    EXPECT_EQ(msgs[0].size(), 9u);
    EXPECT_EQ(msgs[0][0], ('f' << 8) | 5);
}

INSTANTIATE_TEST_SUITE_P(Table, HostileFrames, ::testing::ValuesIn(hostileCases()),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(FrameReceiver, LengthWordDisagreeingWithDataIsHandled)
{
    Rx r;
    UnitFrame longClaim;
    longClaim.payload = dataMessage('f', 1, ramp(4), +40); // claims 20 more words than it has
    UnitFrame shortClaim;
    shortClaim.sequence = 2;
    shortClaim.payload = dataMessage('f', 2, ramp(4), -4); // claims two words fewer
    r.feed(longClaim);
    r.feed(shortClaim);
    r.feed(nextMessageStarter(3));
    auto msgs = r.drain();
    ASSERT_EQ(msgs.size(), 1u);
    EXPECT_EQ(msgs[0][0] & 0xFF, 2);
    EXPECT_EQ(msgs[0].size(), 3u); // tag + the 2 samples it claims
    EXPECT_EQ(r.ring.badLengthMessages(), 1u);
}

TEST(FrameReceiver, RepliesStatusAndDiscoveryRetargeting)
{
    Rx r;
    UnitFrame rep;
    rep.type = kv::FrameReply;
    rep.byte17 = 0x42;
    rep.word18 = 77;
    rep.payload = {0x12, 0x34, 0x56, 0x78, 0, 0, 0, 9};
    EXPECT_EQ(r.feed(rep), FrameReceiver::Outcome::Reply);
    ReplyEntry e;
    ASSERT_TRUE(r.replies.take(e));
    EXPECT_EQ(e.byte17, 0x42);
    EXPECT_EQ(e.sequence, 77);
    EXPECT_EQ(e.value16(), 0x1234);
    EXPECT_EQ(e.value32(), 0x12345678u);
    EXPECT_EQ(r.addresses.destination(), kv::kBroadcast);

    rep.payload = {0xFF, 0xFF, 0, 0, 0, 0, 0, 0};
    r.feed(rep);
    EXPECT_EQ(r.addresses.destination(), kUnit);
    rep.src = kUnit2; // a second unit announcing itself takes over
    r.feed(rep);
    EXPECT_EQ(r.addresses.destination(), kUnit2);

    UnitFrame st;
    st.type = kv::FrameStatus;
    st.byte17 = 3;
    st.word18 = 1;
    st.payload = {0, 212, 0x01, 0x02};
    EXPECT_EQ(r.feed(st), FrameReceiver::Outcome::Status);
    StatusEntry s;
    ASSERT_TRUE(r.status.take(s));
    EXPECT_EQ(s.module, 3);
    EXPECT_EQ(s.word1, 1);
    EXPECT_EQ(s.word2, 212);
    EXPECT_EQ(s.word3, 0x0102);
}

TEST(FrameReceiver, FullRingDiscardsTheMessageAndTheStreamContinues)
{
    Rx r; // 4096 words
    std::uint16_t seq = 1;
    auto send = [&](int ch, int n) { r.feedAll(fragments(dataMessage('f', std::uint8_t(ch), ramp(n)), 1400, seq++)); };
    send(0, 3000);
    send(1, 2000); // does not fit beside the first (unread) one
    send(2, 10);
    r.feed(nextMessageStarter(seq++));
    auto msgs = r.drain();
    std::vector<int> channels;
    for (auto& m : msgs)
        channels.push_back(m[0] & 0xFF);
    EXPECT_EQ(channels, (std::vector<int>{0, 2}));
    EXPECT_GE(r.rx.counters().ringOverflows, 1u);
    // Once read, the space is free again.
    send(3, 3000);
    r.feed(nextMessageStarter(seq++));
    msgs = r.drain();
    ASSERT_GE(msgs.size(), 2u);
    EXPECT_EQ(msgs[1][0] & 0xFF, 3);
    EXPECT_EQ(msgs[1].size(), 3001u);
}

TEST(FrameReceiver, RandomGarbageNeverCorruptsWhatFollows)
{
    // Bounded fuzz: random frames of our address and type, then a clean message.
    std::mt19937 rng(12345);
    for (int round = 0; round < 300; ++round) {
        Rx r;
        r.rx.setLengthCorrection(int(rng() % 3) * 2);
        const int n = int(rng() % 8) + 1;
        for (int k = 0; k < n; ++k) {
            std::vector<std::uint8_t> f(rng() % 120);
            for (auto& b : f)
                b = std::uint8_t(rng());
            if (f.size() >= 14) {
                std::copy(kHost.begin(), kHost.end(), f.begin());
                f[12] = f[13] = 0x55;
            }
            r.rx.process(f.data(), f.size());
        }
        r.drain();
        r.rx.setLengthCorrection(0);
        r.feedAll(fragments(dataMessage('f', 9, ramp(30)), 40, 100));
        r.feed(nextMessageStarter(101));
        auto msgs = r.drain();
        ASSERT_FALSE(msgs.empty()) << round;
        EXPECT_EQ(msgs.back()[0], ('f' << 8) | 9) << round;
        EXPECT_EQ(msgs.back().size(), 31u) << round;
    }
}

} // namespace
