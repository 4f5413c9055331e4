// The bytes on the wire: standard encodings, replicated full state and change layouts, and the
// packet framing with compression.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>

#include "platform/engine/Runtime.h"
#include "platform/engine/Scene.h"
#include "platform/net/NetComponent.h"
#include "platform/net/NetObject.h"
#include "platform/net/PacketCodec.h"
#include "tests/support/QuietOptions.h"

namespace gh {
namespace {

using ByteList = std::vector<uint8_t>;

// Builds the expected bytes with shifts, so they come out low byte first whatever the host's own
// byte order: 0xFFFFFFFE gives FE FF FF FF.
ByteList Le32(uint32_t v) {
    return {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)};
}
ByteList Le64(uint64_t v) {
    ByteList out;
    for (int i = 0; i < 8; ++i) out.push_back(uint8_t(v >> (8 * i)));
    return out;
}
// Joins the pieces in argument order. A braced list such as {'a', 'b'} converts to a ByteList, so
// raw bytes can stand beside Le32 results.
ByteList Cat(std::initializer_list<ByteList> parts) {
    ByteList out;
    for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}
// Copies the writer's bytes out for comparison. Inside this unnamed namespace the function hides
// the byte array type of the same name, which is why the tests spell that one gh::Bytes.
ByteList Bytes(const NetWriter& w) {
    return ByteList(w.data().begin(), w.data().end());
}

// The value is not zero, so a Kind{} that was never filled cannot pass for a successful read.
enum class Kind { A = 3 };

TEST(WireTest, StandardEncodingsAreLittleEndianAndLengthPrefixed) {
    NetWriter w;
    w.Write(int32_t(-2));
    w.Write(1.0f);
    w.Write(Vec3(1, 2, 3));
    Quat q;
    q.x = 0.5f, q.y = 0, q.z = 0, q.w = 1;
    w.Write(q);
    // Two characters but three bytes in UTF-8. The length prefix counts bytes, so 3 is expected
    // below.
    w.Write(std::string("h\xC3\xA9"));
    w.Write(true);
    w.Write(gh::Bytes{9, 8});
    w.Write(Kind::A);
    float one = 1, two = 2, three = 3, half = 0.5f, zero = 0;
    // Copies the float's bit pattern into an integer without converting the value, then lays it
    // out low byte first.
    auto f = [](float v) {
        uint32_t u;
        std::memcpy(&u, &v, 4);
        return Le32(u);
    };
    // Nothing but the values and the two length prefixes is on the wire: no type tags and no
    // padding. -2 appears as its two's complement 0xFFFFFFFE, true as a single byte, and the enum
    // as four bytes.
    EXPECT_EQ(Bytes(w), Cat({Le32(0xFFFFFFFE),
                             f(one),
                             f(one),
                             f(two),
                             f(three),
                             f(half),
                             f(zero),
                             f(zero),
                             f(one),
                             Le32(3),
                             {'h', 0xC3, 0xA9},
                             {1},
                             Le32(2),
                             {9, 8},
                             Le32(3)}));

    NetReader r(w.data());
    int32_t i = 0;
    float fl = 0;
    Vec3 v;
    Quat rq;
    std::string s;
    bool b = false;
    gh::Bytes bytes;
    Kind k{};
    // The reads must follow the order of the writes, since the bytes do not say what they hold.
    // The && chain keeps that order and stops at the first failure.
    EXPECT_TRUE(r.Read(i) && r.Read(fl) && r.Read(v) && r.Read(rq) && r.Read(s) && r.Read(b) &&
                r.Read(bytes) && r.Read(k));
    EXPECT_TRUE(r.atEnd());
    EXPECT_EQ(i, -2);
    EXPECT_EQ(v, Vec3(1, 2, 3));
    EXPECT_EQ(rq.x, 0.5f);
    EXPECT_EQ(rq.w, 1.0f);
    EXPECT_EQ(s, "h\xC3\xA9");
    EXPECT_EQ(bytes, (gh::Bytes{9, 8}));
    EXPECT_EQ(k, Kind::A);
}

TEST(WireTest, ReadsNeverGoPastTheData) {
    // The targets start with recognisable values, so the checks after the loop can tell a refused
    // read from one that wrote part of its result.
    std::string s = "kept";
    gh::Bytes b{7};
    int32_t i = 11;
    bool flag = false;
    struct Case {
        const char* what;
        ByteList data;
        std::function<bool(NetReader&)> read;
    };
    // Each holds less than its read needs, or a value the type cannot have.
    const Case cases[] = {
        {"string longer than the data", Cat({Le32(1000000000), {'a', 'b'}}),
         [&](NetReader& r) { return r.Read(s); }},
        {"byte array longer than the data", Cat({Le32(5), {1, 2, 3, 4}}),
         [&](NetReader& r) { return r.Read(b); }},
        {"truncated int", {1, 2, 3}, [&](NetReader& r) { return r.Read(i); }},
        {"bool that is not 0 or 1", {2}, [&](NetReader& r) { return r.Read(flag); }},
    };
    // Every case gets a fresh reader because a failure is permanent for the reader it happens in.
    // The first claims a billion characters with two present, and the second is short by a single
    // byte.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        NetReader r(c.data);
        EXPECT_FALSE(c.read(r));
        EXPECT_TRUE(r.failed());
        uint8_t after = 0;
        EXPECT_FALSE(r.Read(after));  // failure sticks
    }
    EXPECT_EQ(s, "kept");
    EXPECT_EQ(b, gh::Bytes{7});
    EXPECT_EQ(i, 11);
    EXPECT_FALSE(flag);
}

// A base class with one field and a derived class with two.
class BaseMob : public NetComponent {
public:
    // Passing this ties the field to its component. As the first field declared it gets bit 1, and
    // the fields of a derived class take the bits after it.
    Replicated<int32_t> health{this, 100};
};

class Skeleton : public BaseMob {
public:
    Replicated<int32_t> itemKind{this, 10};
    // The member function given here is the hook, called with the old and new value when a read
    // changes the field.
    Replicated<std::string> itemName{this, "", &Skeleton::OnItemName};
    std::vector<std::pair<std::string, std::string>> hooks;

private:
    void OnItemName(const std::string& previous, const std::string& next) {
        hooks.emplace_back(previous, next);
    }
};

// The order of the members matters: the scope refers to the runtime, so it must be built after it
// and destroyed before it.
struct StateFixture : ::testing::Test {
    Runtime rt{test::QuietOptions()};
    RuntimeScope scope{rt};
    Skeleton& Make() {
        SceneObject& o = rt.scene().CreateObject("mob");
        o.AddComponent<NetObject>();
        return o.AddComponent<Skeleton>();
    }
};

using ReplicatedLayoutTest = StateFixture;

// Without masks or names the reader can only go by position, so base class fields come first and
// both sides must declare the same fields in the same order. Here that is health 7, itemKind 2,
// then the text's length 2 and its two bytes.
TEST_F(ReplicatedLayoutTest, FullStateIsEveryFieldInDeclarationOrderWithoutMasks) {
    Skeleton& s = Make();
    s.health = 7;
    s.itemKind = 2;
    s.itemName = "ab";
    NetWriter w;
    s.WriteFullState(w);
    EXPECT_EQ(Bytes(w), Cat({Le32(7), Le32(2), Le32(2), {'a', 'b'}}));
}

// Each class level writes the whole mask, not just its own part, followed by its own changed
// fields. With health (1) and itemName (4) changed, both levels write 5: the base then adds
// health, the derived class the text.
TEST_F(ReplicatedLayoutTest, ChangeWritesTheMaskAgainAtEachClassLevel) {
    Skeleton& s = Make();
    EXPECT_EQ(s.health.bit(), 1u);
    EXPECT_EQ(s.itemKind.bit(), 2u);
    EXPECT_EQ(s.itemName.bit(), 4u);
    s.health = 7;
    s.itemName = "ab";
    s.itemKind = 10;  // unchanged: no bit
    EXPECT_EQ(s.changedMask(), 5u);
    NetWriter w;
    s.WriteChanges(w);
    // The text as what differs from the value sent before (""): nothing of it kept, so whole.
    EXPECT_EQ(Bytes(w), Cat({Le64(5), Le32(7), Le64(5), {0, 2, 'a', 'b'}}));

    // Forgets bits 1 and 4, so the next write holds itemKind alone. The base level still writes
    // its mask of 2 although none of its own fields is in it, giving 8 + 8 + 4 bytes.
    s.ClearChanged();
    s.itemKind = 3;
    NetWriter only;
    s.WriteChanges(only);
    EXPECT_EQ(Bytes(only), Cat({Le64(2), Le64(2), Le32(3)}));
}

TEST_F(ReplicatedLayoutTest, ReadingAppliesValuesAndRunsHooksOnlyOnDifference) {
    Skeleton& sender = Make();
    Skeleton& receiver = Make();
    sender.itemName = "sword";
    sender.health = 50;
    NetWriter w;
    sender.WriteChanges(w);
    NetReader r(w.data());
    // The text travels as a difference, so the receiver must hold the value the sender started
    // from. Both components are new here and hold "".
    ASSERT_TRUE(receiver.ReadChanges(r));
    EXPECT_TRUE(r.atEnd());
    EXPECT_EQ(receiver.health.get(), 50);
    EXPECT_EQ(receiver.itemName.get(), "sword");
    ASSERT_EQ(receiver.hooks.size(), 1u);
    EXPECT_EQ(receiver.hooks[0], std::make_pair(std::string(""), std::string("sword")));

    // The full state carries all three fields, changed or not, and each equals what the receiver
    // already has.
    NetWriter full;
    sender.WriteFullState(full);
    NetReader again(full.data());
    ASSERT_TRUE(receiver.ReadFullState(again));
    EXPECT_EQ(receiver.hooks.size(), 1u);  // same value: no hook
}

TEST_F(ReplicatedLayoutTest, MaskNamingFieldsTheClassLacksIsRefused) {
    Skeleton& s = Make();
    // The fields use bits 1, 2 and 4, so 8 is the first bit that belongs to none. It stands in
    // both masks, as a real sender would write it at each level.
    ByteList bad = Cat({Le64(8), Le64(8)});
    NetReader r(bad);
    EXPECT_FALSE(s.ReadChanges(r));
    EXPECT_EQ(s.health.get(), 100);
}

// A component that sends one field's changes by a stream of its own.
class PosedMob : public NetComponent {
public:
    // The constructor body runs after the member initialisers, so pose already exists here
    // although it is declared further down.
    PosedMob() { KeepOutOfChanges(pose); }
    Replicated<int32_t> health{this, 100};
    Replicated<int32_t> pose{this, 0};
};

TEST_F(ReplicatedLayoutTest, AFieldKeptOutOfChangesMarksNothingYetTravelsInTheFullState) {
    SceneObject& o = rt.scene().CreateObject("posed");
    o.AddComponent<NetObject>();
    auto& mob = o.AddComponent<PosedMob>();
    mob.pose = 5;
    EXPECT_EQ(mob.changedMask(), 0u);
    mob.health = 7;
    EXPECT_EQ(mob.changedMask(), mob.health.bit());
    NetWriter full;
    mob.WriteFullState(full);
    EXPECT_EQ(Bytes(full), Cat({Le32(7), Le32(5)}));
}

TEST(PacketCodecTest, LargeBodiesTravelCompressedAndComeBackWhole) {
    std::vector<uint8_t> batch{0};
    std::vector<uint8_t> payload(5000, 'x');
    PacketCodec::AppendMessage(batch, 70, payload);
    // Encode returns a view that owns nothing: compressed bytes live in scratch, which must
    // therefore outlive the packet.
    std::vector<uint8_t> scratch, out;
    auto packet = PacketCodec::Encode(batch, scratch, 1200);
    ASSERT_LT(packet.size(), batch.size());
    EXPECT_EQ(packet[0], PacketCodec::kCompressed);
    std::span<const uint8_t> body;
    std::string error;
    // Starts with the opposite of the expected answer, so the check below proves that Decode sets
    // it.
    bool compact = true;
    std::vector<uint8_t> copy(packet.begin(), packet.end());
    ASSERT_TRUE(PacketCodec::Decode(copy, out, 1 << 20, body, compact, error)) << error;
    EXPECT_FALSE(compact);
    // The body leaves out the leading flags byte, so it is compared with the batch from its second
    // byte on.
    EXPECT_TRUE(std::equal(body.begin(), body.end(), batch.begin() + 1, batch.end()));

    // Below the threshold, or when it does not pay, it goes as it is.
    std::vector<uint8_t> small{0};
    // About a hundred bytes stay under the threshold of 1200. The equal pointers show that the
    // batch itself is handed back, not a copy.
    PacketCodec::AppendMessage(small, 70, std::vector<uint8_t>(100, 'x'));
    EXPECT_EQ(PacketCodec::Encode(small, scratch, 1200).data(), small.data());
}

TEST(PacketCodecTest, BadPacketsAreRefusedWithAReason) {
    std::vector<uint8_t> scratch;
    std::vector<uint8_t> big(2000, 'y');
    std::vector<uint8_t> batch{0};
    PacketCodec::AppendMessage(batch, 70, big);
    std::vector<uint8_t> compressed;
    {
        // This buffer ends with the block, so the packet, which may point into it, is copied out
        // first.
        std::vector<uint8_t> s;
        auto p = PacketCodec::Encode(batch, s, 100);
        compressed.assign(p.begin(), p.end());
    }
    std::vector<uint8_t> damaged = compressed;
    // The whole packet would decode to just over 2000 bytes, within the 2048 allowed below, so the
    // missing end is what gets it refused and not its size.
    damaged.resize(damaged.size() - 3);
    std::vector<uint8_t> huge = Cat({{1}, Le32(0x7FFFFFFF), {0, 0}});
    // The last packet is plain, with a zero flags byte, so the limit of 2048 is seen to hold for
    // uncompressed bodies too.
    for (const auto& packet :
         {ByteList{}, ByteList{0x80, 1}, ByteList{4, 1}, ByteList{1, 2}, damaged, huge, ByteList(3000, 0)}) {
        std::span<const uint8_t> body;
        std::string error;
        bool compact = false;
        EXPECT_FALSE(PacketCodec::Decode(packet, scratch, 2048, body, compact, error));
        EXPECT_FALSE(error.empty());
    }
}

TEST(PacketCodecTest, CursorStopsAtATruncatedMessage) {
    std::vector<uint8_t> batch{0};
    PacketCodec::AppendMessage(batch, 70, std::vector<uint8_t>{1, 2, 3});
    batch.pop_back();
    // The cursor takes the body without the flags byte. The header still promises three payload
    // bytes, but only two are left.
    MessageCursor cursor(std::span<const uint8_t>(batch).subspan(1), false);
    uint16_t id;
    std::span<const uint8_t> payload;
    EXPECT_FALSE(cursor.Next(id, payload));
    // Next returns false both at a proper end and at damage. Only malformed() tells them apart, so
    // a caller has to ask it after the last message.
    EXPECT_TRUE(cursor.malformed());
}

TEST(PacketCodecTest, BothHeaderFormsComeBackPlainAndCompressedAndTheCompactOneIsSmaller) {
    const std::vector<std::pair<uint16_t, size_t>> messages{{7, 0}, {7, 3}, {300, 200}, {64, 20000}};
    size_t sizes[2] = {};
    for (bool compact : {false, true}) {
        std::vector<uint8_t> batch{uint8_t(compact ? PacketCodec::kCompactHeaders : 0)};
        for (auto [id, size] : messages)
            PacketCodec::AppendMessage(batch, id, std::vector<uint8_t>(size, uint8_t(id)));
        sizes[compact] = batch.size();
        // The first threshold is far above the batch size, so the packet stays plain. The second
        // lets compression be tried on any batch. The header form must survive both.
        for (size_t threshold : {size_t(1) << 30, size_t(1)}) {
            std::vector<uint8_t> scratch, out;
            auto packet = PacketCodec::Encode(batch, scratch, threshold);
            std::vector<uint8_t> copy(packet.begin(), packet.end());
            std::span<const uint8_t> body;
            std::string error;
            bool readCompact = !compact;
            ASSERT_TRUE(PacketCodec::Decode(copy, out, 1 << 20, body, readCompact, error)) << error;
            EXPECT_EQ(readCompact, compact);
            MessageCursor cursor(body, readCompact);
            uint16_t id = 0;
            std::span<const uint8_t> payload;
            for (auto [wantId, wantSize] : messages) {
                ASSERT_TRUE(cursor.Next(id, payload));
                EXPECT_EQ(id, wantId);
                EXPECT_EQ(payload.size(), wantSize);
            }
            EXPECT_FALSE(cursor.Next(id, payload));
            EXPECT_FALSE(cursor.malformed());
        }
    }
    // Flags byte and payloads cancel out, leaving the headers. Four plain ones take 6 bytes each,
    // 24 in all. Compact ones take a varint for the id and one for the length: 300 and 200 need
    // two bytes, 20000 needs three, the rest one, 12 in all. The difference is 12.
    EXPECT_EQ(sizes[0] - sizes[1], 4u * 6 - (1 + 1) - (1 + 1) - (2 + 2) - (1 + 3));
}

TEST(PacketCodecTest, CompactHeadersThatDoNotHoldAreMalformed) {
    // In the third body the id's groups of seven bits give 4 << 14 = 65536, one more than a
    // uint16_t holds. It must be refused, as cutting it down would turn it into id 0.
    const std::vector<ByteList> bodies{
        {0x80},                             // the id's varint ends early
        {7},                                // no length
        {0x80, 0x80, 0x04, 0},              // an id above 16 bits
        {7, 0xFF, 0xFF, 0xFF, 0xFF, 0x1F},  // an overlong length
        {7, 5, 1, 2, 3},                    // a length beyond the body
    };
    for (const ByteList& body : bodies) {
        MessageCursor cursor(body, true);
        uint16_t id;
        std::span<const uint8_t> payload;
        EXPECT_FALSE(cursor.Next(id, payload));
        EXPECT_TRUE(cursor.malformed());
    }
}

TEST(VarintTest, NumbersComeBackAndOverlongOnesFail) {
    // The values sit on both sides of the points where a varint grows: 127 fits one byte and 128
    // needs two, 16383 fits two and 16384 needs three. The largest takes five.
    for (uint32_t v : {0u, 127u, 128u, 16383u, 16384u, 0xFFFFFFFFu}) {
        NetWriter w;
        w.WriteVarint(v);
        NetReader r(w.data());
        // Starts at a value that is not in the list, so even the 0 has to be written by the read.
        uint32_t back = 1;
        EXPECT_TRUE(r.ReadVarint(back));
        EXPECT_EQ(back, v);
        EXPECT_TRUE(r.atEnd());
    }
    // Four bytes carry 28 bits, so a fifth may add only four more, and 0x1F has five. The last
    // entry would amount to 0, yet it is refused because it runs to a sixth byte.
    const ByteList bad[] = {
        {0x80},                          // ends inside
        {0xFF, 0xFF, 0xFF, 0xFF, 0x1F},  // beyond 32 bits
        {0x80, 0x80, 0x80, 0x80, 0x80, 0x00},
    };
    for (const ByteList& bytes : bad) {
        NetReader r(bytes);
        uint32_t v = 0;
        EXPECT_FALSE(r.ReadVarint(v));
    }
}

}  // namespace
}  // namespace gh
