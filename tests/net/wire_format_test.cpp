/*
 * Checks the byte format of requests and replies, the arithmetic of serials, UTF-8 decoding and
 * the reassembly of frames from chunks. Requests are encoded by FrameCodec and read back byte by
 * byte. Replies are built plain with Frame, complemented as on the wire, cut by Chunk and passed
 * to SocketConnection::OnResponse, which returns true on failure and queues whole items for
 * PopAll. Between calls the connection's ring keeps the bytes of an unfinished frame, so chunks
 * must be fed in stream order.
 */
#include <gtest/gtest.h>

#include "engine/core/log.h"
#include "frames.h"
#include "net/frame_codec.h"
#include "net/serial.h"
#include "net/socket_connection.h"
#include "net/utf8_text.h"

namespace Kelmora {
namespace {

using nettest::Bytes;
using nettest::Chunk;
using nettest::Complemented;
using nettest::Frame;

// Takes only the bytes written so far, from the start of the buffer up to the stream's position.
Bytes Wire(const SocketStream& s) { return Bytes(s.srcBuf(), s.srcBuf() + s.position()); }

// Every byte travels complemented and numbers go low byte first: the length 14 is 0E 00 00 00 and
// becomes F1 FF FF FF. The length counts its own four bytes and the rest of the head.
TEST(RequestFrame, EmptyBodyIsFourteenComplementedBytes) {
  Request r;
  r.MsgIndex = 2;
  SocketStream s = FrameCodec::EncodeRequest(r);
  Bytes wire = Wire(s);
  ASSERT_EQ(wire.size(), 14u);
  EXPECT_EQ(Bytes(wire.begin(), wire.begin() + 6), (Bytes{0xF1, 0xFF, 0xFF, 0xFF, 0xFB, 0xFF}));
  Bytes plain = Complemented(wire);
  EXPECT_EQ(plain[0] | plain[1] << 8 | plain[2] << 16 | plain[3] << 24, 14);
}

// The plain layout is length at 0, the constant 4 at 4, serial at 6, zero at 8, MainId at 10,
// SubId at 12 and the body from 14 on.
TEST(RequestFrame, CarriesHeadFieldsAndBody) {
  Request r;
  r.MsgIndex = 40000;  // only the low 16 bits travel; a receiver reads them as negative
  r.MainId = 12;
  r.SubId = 1001;
  r.Data = "{\"a\":\"é\"}";
  Bytes plain = Complemented(Wire(FrameCodec::EncodeRequest(r)));
  // The size is in bytes, not characters: é takes two, so this body has 10 and the frame 24.
  ASSERT_EQ(plain.size(), 14 + r.Data.size());
  EXPECT_EQ(plain[4], 4);
  EXPECT_EQ(plain[5], 0);
  // 40000 does not fit a signed 16-bit field and reads back as 40000 - 65536 = -25536.
  EXPECT_EQ(static_cast<int16_t>(plain[6] | plain[7] << 8), static_cast<int16_t>(40000 - 65536));
  EXPECT_EQ(plain[8] | plain[9] << 8, 0);
  EXPECT_EQ(plain[10] | plain[11] << 8, 12);
  EXPECT_EQ(plain[12] | plain[13] << 8, 1001);
  EXPECT_EQ(std::string(plain.begin() + 14, plain.end()), r.Data);
}

// A serial whose low 16 bits are zero is skipped, since 0 on the wire answers no request: 0xFFFF
// is followed by 0x10001, not 0x10000. After 0x7FFFFFFE counting starts again at 1, which keeps
// serials positive.
TEST(Serials, NextFollowsTheWrapRule) {
  struct Case {
    int32_t current, next;
  } cases[] = {{1, 2}, {41, 42}, {0x7FFFFFFE, 1}, {0xFFFF, 0x10001}, {0x1FFFF, 0x20001}};
  for (const auto& c : cases) EXPECT_EQ(Serial::Next(c.current), c.next) << c.current;
}

// A reply carries only 16 bits of its serial, so order comes from the signed 16-bit distance to
// the highest full serial. With highest 65535 (wire -1) an echoed 1 is 2 ahead and advances to
// 65537; with highest 65537 an echoed -1 is 2 behind and counts as old.
TEST(Serials, EchoedSerialsCompareAcrossTheSixteenBitWrap) {
  struct Case {
    int32_t echoed_full, highest;
    bool after;
    int32_t advanced;
  } cases[] = {
      {11, 10, true, 11},
      {7, 10, false, 0},
      {0, 10, false, 0},            // answers no request
      {32768, 32767, true, 32768},  // echoed as -32768
      {32769, 32768, true, 32769},
      {65537, 65535, true, 65537},  // echoed as 1
      {65539, 65537, true, 65539},
      {65535, 65537, false, 0},  // older, though its low bits are larger
      {100000, 99990, true, 100000},
  };
  for (const auto& c : cases) {
    int16_t echoed = Serial::Wire(c.echoed_full);
    EXPECT_EQ(Serial::IsAfter(echoed, c.highest), c.after) << c.echoed_full << " vs " << c.highest;
    // Advance is meaningful only for a later serial; the zeros in the other rows are fillers and
    // are not compared.
    if (c.after) {
      EXPECT_EQ(Serial::Advance(c.highest, echoed), c.advanced);
    }
    EXPECT_TRUE(Serial::Matches(c.echoed_full, echoed));
  }
  // The low bits are 1 and 2, so neighbouring serials do not match.
  EXPECT_FALSE(Serial::Matches(65537, Serial::Wire(65538)));
}

TEST(Utf8, IllFormedBytesBecomeReplacementCharacters) {
  EXPECT_EQ(DecodeUtf8("plain"), "plain");
  EXPECT_EQ(DecodeUtf8("\xE4\xBD\xA0"), "\xE4\xBD\xA0");
  // The literal is split because a hex escape takes in all hex digits that follow, and b is one of
  // them.
  EXPECT_EQ(DecodeUtf8("a\xFF"
                       "b"),
            "a\xEF\xBF\xBD"
            "b");
  // Each byte of a cut-off sequence gets its own replacement character, so two bytes become two,
  // not one.
  EXPECT_EQ(DecodeUtf8("\xE4\xBD"), "\xEF\xBF\xBD\xEF\xBF\xBD");
}

// The parser as the connection runs it: chunks in, queued items out.
class ParseTest : public ::testing::Test {
 protected:
  // Cuts are ascending offsets into the frame bytes, and the end is added as the last one. The
  // result holds everything queued on conn_, including items completed by earlier chunks.
  std::vector<ReceivedItem> Feed(const Bytes& plain, std::initializer_list<size_t> cuts = {}) {
    Bytes wire = Complemented(plain);
    size_t from = 0;
    std::vector<size_t> ends(cuts);
    ends.push_back(wire.size());
    for (size_t to : ends) {
      SocketStream s = Chunk(wire, from, to);
      // OnResponse stands before the || so that it still runs after an earlier failure; the other
      // way round, later chunks would be skipped.
      failed_ = conn_.OnResponse(s) || failed_;
      from = to;
    }
    return conn_.responses().PopAll();
  }
  // std::get throws if the item is a socket event, so a wrong kind fails the test instead of being
  // misread.
  static const Response& AsResponse(const ReceivedItem& item) { return std::get<Response>(item); }
  static bool IsHeartbeat(const ReceivedItem& item) {
    auto* ev = std::get_if<SocketEventPtr>(&item);
    return ev && (*ev)->_type == SocketEvent::HEARTBEAT;
  }

  engine::ScopedLogCapture log_;
  SocketConnection conn_;
  bool failed_ = false;
};

TEST_F(ParseTest, TwoFramesInOneChunkComeInOrder) {
  auto items = Feed(nettest::Concat({Frame(3, 7, 5, 0, "one"), Frame(3, 8, 6, -1, "two")}));
  ASSERT_EQ(items.size(), 2u);
  EXPECT_EQ(AsResponse(items[0]).SubId, 7);
  EXPECT_EQ(AsResponse(items[0]).Datas, "one");
  EXPECT_EQ(AsResponse(items[1]).ErrCode, -1);
  EXPECT_EQ(AsResponse(items[1]).MsgIndex, 6);
}

// The frame has 24 bytes and arrives as bytes 0-1, 2-8, 9-22 and 23. An incomplete frame is not an
// error: OnResponse returns false and the queue stays empty.
TEST_F(ParseTest, SplitFrameYieldsNothingUntilItsLastByte) {
  Bytes f = Frame(1, 2, 3, 0, "split body");
  Bytes wire = Complemented(f);
  const size_t cuts[] = {0, 2, 9, f.size() - 1};  // the first cut lies inside the length field
  for (size_t i = 0; i + 1 < std::size(cuts); ++i) {
    SocketStream s = Chunk(wire, cuts[i], cuts[i + 1]);
    EXPECT_FALSE(conn_.OnResponse(s));
    EXPECT_EQ(conn_.GetResponsesCount(), 0) << "after byte " << cuts[i + 1];
  }
  SocketStream last = Chunk(wire, f.size() - 1);
  EXPECT_FALSE(conn_.OnResponse(last));
  auto items = conn_.responses().PopAll();
  ASSERT_EQ(items.size(), 1u);
  EXPECT_EQ(AsResponse(items[0]).Datas, "split body");
}

// The 16-bit fields must widen with their sign. -25536 is how serial 40000 comes back, and Serial
// works on that signed form.
TEST_F(ParseTest, HeadFieldsAreSignExtended) {
  auto items = Feed(Frame(-2, 1000, -25536, -1, ""));
  ASSERT_EQ(items.size(), 1u);
  const Response& r = AsResponse(items[0]);
  EXPECT_EQ(r.MainId, -2);
  EXPECT_EQ(r.MsgIndex, -25536);
  EXPECT_EQ(r.ErrCode, -1);
  EXPECT_EQ(r.Datas, "");
}

// A compression byte of 2 leaves the body as it is. The first text ends in a three-byte character,
// which must survive inflating and decoding.
TEST_F(ParseTest, OnlyCompressionByteOneMeansZlib) {
  std::string text = std::string(300, 'x') + "终";
  auto items =
      Feed(nettest::Concat({Frame(1, 1, 1, 0, nettest::Deflate(text), 1), Frame(1, 2, 2, 0, "plain", 2)}));
  ASSERT_EQ(items.size(), 2u);
  EXPECT_EQ(AsResponse(items[0]).Datas, text);
  EXPECT_EQ(AsResponse(items[1]).Datas, "plain");
}

// Both numbers have to match: module 0 with message 11 and module 5 with message 10 are ordinary
// responses.
TEST_F(ParseTest, OnlyModuleZeroMessageTenIsAHeartbeat) {
  auto items =
      Feed(nettest::Concat({Frame(0, 10, 0, 0, ""), Frame(0, 11, 0, 0, ""), Frame(5, 10, 0, 0, "")}));
  ASSERT_EQ(items.size(), 3u);
  EXPECT_TRUE(IsHeartbeat(items[0]));
  EXPECT_EQ(AsResponse(items[1]).SubId, 11);
  EXPECT_EQ(AsResponse(items[2]).MainId, 5);
}

TEST_F(ParseTest, BadFramesFailTheChunk) {
  // A length of 13 is one below the 14-byte head, and STREAM_BUF_LEN is one more than the ring can
  // hold. The two zlib cases have a valid length and fail only when the body is inflated.
  struct Case {
    const char* name;
    Bytes frame;
  } cases[] = {
      {"length below the head", Frame(1, 1, 1, 0, "", 0, 13)},
      {"length beyond the ring", Frame(1, 1, 1, 0, "", 0, STREAM_BUF_LEN)},
      {"corrupt zlib body", Frame(1, 1, 1, 0, "not zlib at all", 1)},
      {"truncated zlib body", Frame(1, 1, 1, 0, nettest::Deflate("hello hello").substr(0, 5), 1)},
  };
  for (const auto& c : cases) {
    // A fresh connection per case keeps bytes left by one bad frame out of the next.
    SocketConnection conn;
    SocketStream s = Chunk(Complemented(c.frame));
    EXPECT_TRUE(conn.OnResponse(s)) << c.name;
    EXPECT_EQ(conn.GetResponsesCount(), 0) << c.name;
  }
  EXPECT_TRUE(log_->Contains("Failed to parse a received chunk"));
}

TEST_F(ParseTest, FrameAcrossTheRingEnd) {
  Bytes f = Frame(9, 9, 9, 0, std::string(40, 'r'));
  // Put the length field itself across the end: two of its bytes before the wrap.
  for (bool whole : {true, false}) {
    SocketConnection conn;
    // Equal indices mean an empty ring, here one that starts two bytes before the end of its
    // buffer.
    conn.ring().SetIndices(STREAM_BUF_LEN - 2, STREAM_BUF_LEN - 2);
    Bytes wire = Complemented(f);
    if (whole) {
      SocketStream s = Chunk(wire);
      EXPECT_FALSE(conn.OnResponse(s));
    } else {
      // The frame has 54 bytes, so 18 steps of 3 end exactly on its last byte. The first piece
      // already wraps, with two bytes before the end and one after.
      for (size_t from = 0; from < wire.size(); from += 3) {
        SocketStream s = Chunk(wire, from, from + 3);
        EXPECT_FALSE(conn.OnResponse(s));
      }
    }
    auto items = conn.responses().PopAll();
    ASSERT_EQ(items.size(), 1u) << (whole ? "whole" : "pieces");
    EXPECT_EQ(AsResponse(items[0]).Datas, std::string(40, 'r'));
    // A frame taken out must free all its bytes, also those beyond the wrap.
    EXPECT_EQ(conn.ring().Length(), 0);
  }
}

// Legal frame streams, however they are cut into chunks and wherever the ring starts, come out
// whole and in order: a chunk goes in as far as the ring has room, frames are taken out, then the
// rest of the chunk goes in.
TEST(ReassemblyRing, EveryChunkingOfLegalFramesDeliversThemAllInOrder) {
  engine::ScopedLogCapture log;
  // One slot stays free, since a full ring would otherwise have the same indices as an empty one.
  const int kMax = STREAM_BUF_LEN - 1;  // the largest frame the ring holds
  // The total includes the 14-byte head, so 14 gives an empty body and smaller values are not
  // allowed. The fill letter follows the serial, which exposes bodies that were swapped or mixed.
  auto sized = [](int total, int serial) {
    return Frame(4, 4, serial, 0, std::string(total - 14, 'a' + serial % 26));
  };
  struct Stream {
    const char* name;
    std::vector<int> sizes;
  } streams[] = {
      {"small, ring-sized, small", {100, kMax, 100}},
      {"six frames of 9000", {9000, 9000, 9000, 9000, 9000, 9000}},
      {"ring-sized back to back", {kMax, kMax, 14, kMax}},
      {"many small around a large", {14, 15, 4096, 4097, 14, 8193, 8194, 30, kMax - 1, 20}},
  };
  struct Cut {
    const char* name;
    std::vector<size_t> pattern;  // chunk sizes, repeated
  } cuts[] = {{"4096", {4096}},
              {"1", {1}},
              {"7", {7}},
              {"4095", {4095}},
              {"1 then 4096", {1, 4096}},
              {"13 then 3000", {13, 3000}},
              {"whole stream", {1u << 20}}};
  // The second start splits a length field across the wrap at once, and the third moves the wrap
  // to the middle of the buffer.
  const int starts[] = {0, STREAM_BUF_LEN - 2, STREAM_BUF_LEN / 2};
  for (const auto& st : streams) {
    Bytes plain;
    for (size_t i = 0; i < st.sizes.size(); ++i)
      plain = nettest::Concat({plain, sized(st.sizes[i], static_cast<int>(i))});
    const Bytes wire = Complemented(plain);
    for (const auto& cut : cuts)
      for (int start : starts) {
        const std::string where =
            std::string(st.name) + ", chunks of " + cut.name + ", ring at " + std::to_string(start);
        SocketConnection conn;
        conn.ring().SetIndices(start, start);
        size_t from = 0;
        for (size_t k = 0; from < wire.size(); ++k) {
          // The pattern repeats and min shortens the last chunk. With {1, 4096} the chunks end at
          // 1, 4097, 4098 and so on, so the cuts drift against the frame borders.
          const size_t to = std::min(wire.size(), from + cut.pattern[k % cut.pattern.size()]);
          SocketStream s = Chunk(wire, from, to);
          ASSERT_FALSE(conn.OnResponse(s)) << where;
          from = to;
        }
        auto items = conn.responses().PopAll();
        ASSERT_EQ(items.size(), st.sizes.size()) << where;
        for (size_t i = 0; i < items.size(); ++i) {
          const Response& r = std::get<Response>(items[i]);
          // Each frame was built with its position as serial, so this comparison proves the order.
          EXPECT_EQ(r.MsgIndex, static_cast<int>(i)) << where;
          EXPECT_EQ(r.Datas, std::string(st.sizes[i] - 14, 'a' + static_cast<int>(i) % 26)) << where;
        }
        EXPECT_EQ(conn.ring().Length(), 0) << where;
      }
  }
  // The capture spans all combinations, so a parse error in any of them shows up here.
  EXPECT_FALSE(log->Contains("Failed to parse"));
}

}  // namespace
}  // namespace Kelmora
