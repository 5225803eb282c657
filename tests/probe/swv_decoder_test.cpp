// The SWO prescaler and the ITM packet decoder, as pure functions over bytes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "probe/swv_decoder.h"

namespace {

// Checks the divider chosen for a core clock and the decoding of ITM bytes into text.
// DecodeSwvBytes appends payload to the caller's string, returns a count and flags for that call
// alone, and keeps an unfinished packet in the state object. The same state must therefore be
// passed for every piece of a stream, which the tests prove by cutting streams at each position.
TEST(SwvPrescaler, SmallestDividerThatKeepsTheBitRateAtTwoMegahertz) {
  struct Case {
    std::uint32_t systemClock, prescaler, swoClock;
  };
  // The limit is tested on the truncated quotient: 4'000'001 / 2 gives 2'000'000, so 2 is enough,
  // whereas 2'000'001 / 1 is too high. 25'000'000 / 12 is 2'083'333, hence 13.
  const Case cases[] = {
      {72'000'000, 36, 2'000'000}, {2'000'000, 1, 2'000'000},   {25'000'000, 13, 1'923'076},
      {2'000'001, 2, 1'000'000},   {4'000'001, 2, 2'000'000},   {8'000'000, 4, 2'000'000},
      {1, 1, 1},                   {0xFFFFFFFF, 2148, 1'999'519},
  };
  for (const Case &c : cases) {
    const SwvClock clock = SwvPrescaler(c.systemClock);
    EXPECT_EQ(clock.prescaler, c.prescaler) << c.systemClock;
    EXPECT_EQ(clock.swoClock, c.swoClock) << c.systemClock;
  }
}

struct DecodeCase {
  const char *what;
  std::vector<std::uint8_t> stream;
  std::string text;
  bool overflow;
  bool synchronised;
};

// The low two bits of a header give the payload size, with 1, 2 and 3 meaning one, two and four
// bytes, and the top five bits give the port. So 0x0B is port 1 with four bytes and 0xF9 is port
// 31 with one. A byte that breaks a run of zeros is itself read as a header.
const DecodeCase kDecodeCases[] = {
    {"one-byte packets", {0x01, 0x48, 0x01, 0x69}, "Hi", false, false},
    {"overflow packet", {0x70}, "", true, false},
    {"size code 0 is no packet", {0x08, 0x01, 0x41}, "A", false, false},
    {"hardware source packets are passed over", {0x05, 0x01, 0x41}, "A", false, false},
    {"two- and four-byte payloads in stream order", {0x02, 0x34, 0x12, 0x03, 0x44, 0x43, 0x42, 0x41},
     "\x34\x12"
     "DCBA",
     false, false},
    {"the stimulus port is not checked", {0x0B, 0x61, 0x62, 0x63, 0x64, 0xF9, 0x7A}, "abcdz", false, false},
    {"payload bytes are never headers", {0x02, 0x70, 0x00, 0x01, 0x41}, std::string("\x70\x00", 2) + "A", false,
     false},
    {"synchronisation", {0x00, 0x00, 0x00, 0x00, 0x00, 0x80, 0x01, 0x5A}, "Z", false, true},
    {"synchronisation broken early", {0x00, 0x00, 0x01, 0x41}, "A", false, false},
    {"synchronisation broken at its end", {0x00, 0x00, 0x00, 0x00, 0x00, 0x01, 0x41}, "A", false, false},
    {"synchronisation ended by an overflow", {0x00, 0x70}, "", true, false},
};

// Results cover one call each, so counts add up and a flag from either piece counts.
SwvDecoded Combine(SwvDecoded a, const SwvDecoded &b) {
  a.payloadBytes += b.payloadBytes;
  a.overflow = a.overflow || b.overflow;
  a.synchronised = a.synchronised || b.synchronised;
  return a;
}

TEST(SwvDecoder, PacketsDecodeAlikeWhereverTheStreamIsCut) {
  for (const DecodeCase &c : kDecodeCases) {
    // Whole, and in two pieces cut at every place: the state carries packets across the cut.
    for (std::size_t cut = 0; cut <= c.stream.size(); ++cut) {
      SCOPED_TRACE(std::string(c.what) + ", cut at " + std::to_string(cut));
      SwvDecoderState state;
      std::string text;
      const std::span<const std::uint8_t> bytes(c.stream);
      const SwvDecoded first = DecodeSwvBytes(state, bytes.first(cut), text);
      const SwvDecoded got = Combine(first, DecodeSwvBytes(state, bytes.subspan(cut), text));
      EXPECT_EQ(text, c.text);
      EXPECT_EQ(got.payloadBytes, c.text.size());
      EXPECT_EQ(got.overflow, c.overflow);
      EXPECT_EQ(got.synchronised, c.synchronised);
    }
  }
}

TEST(SwvDecoder, FullTextKeepsCountingAndReportsAnOverflow) {
  SwvDecoderState state;
  // One place is left: a fills it, and b to e are counted but dropped. The overflow is reported
  // although the stream holds no overflow packet.
  std::string text(kSwvTextCapacity - 1, '.');
  const std::vector<std::uint8_t> stream{0x03, 0x61, 0x62, 0x63, 0x64, 0x01, 0x65};
  const SwvDecoded got = DecodeSwvBytes(state, stream, text);
  EXPECT_EQ(text.size(), kSwvTextCapacity);
  EXPECT_EQ(text.back(), 'a');
  EXPECT_EQ(got.payloadBytes, 5u);
  EXPECT_TRUE(got.overflow);

  // Room again once the text is taken: the next packet lands.
  text.clear();
  const std::vector<std::uint8_t> more{0x01, 0x66};
  EXPECT_FALSE(DecodeSwvBytes(state, more, text).overflow);
  EXPECT_EQ(text, "f");
}

}  // namespace
