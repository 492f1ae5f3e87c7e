#include <gtest/gtest.h>

#include "engine/log.h"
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

Bytes Wire(const SocketStream& s) { return Bytes(s.srcBuf(), s.srcBuf() + s.position()); }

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

TEST(RequestFrame, CarriesHeadFieldsAndBody) {
  Request r;
  r.MsgIndex = 40000;  // only the low 16 bits travel; a receiver reads them as negative
  r.MainId = 12;
  r.SubId = 1001;
  r.Data = "{\"a\":\"é\"}";
  Bytes plain = Complemented(Wire(FrameCodec::EncodeRequest(r)));
  ASSERT_EQ(plain.size(), 14 + r.Data.size());
  EXPECT_EQ(plain[4], 4);
  EXPECT_EQ(plain[5], 0);
  EXPECT_EQ(static_cast<int16_t>(plain[6] | plain[7] << 8), static_cast<int16_t>(40000 - 65536));
  EXPECT_EQ(plain[8] | plain[9] << 8, 0);
  EXPECT_EQ(plain[10] | plain[11] << 8, 12);
  EXPECT_EQ(plain[12] | plain[13] << 8, 1001);
  EXPECT_EQ(std::string(plain.begin() + 14, plain.end()), r.Data);
}

TEST(Serials, NextFollowsTheWrapRule) {
  struct Case {
    int32_t current, next;
  } cases[] = {{1, 2}, {41, 42}, {0x7FFFFFFE, 1}, {0xFFFF, 0x10001}, {0x1FFFF, 0x20001}};
  for (const auto& c : cases) EXPECT_EQ(Serial::Next(c.current), c.next) << c.current;
}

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
    if (c.after) {
      EXPECT_EQ(Serial::Advance(c.highest, echoed), c.advanced);
    }
    EXPECT_TRUE(Serial::Matches(c.echoed_full, echoed));
  }
  EXPECT_FALSE(Serial::Matches(65537, Serial::Wire(65538)));
}

TEST(Utf8, IllFormedBytesBecomeReplacementCharacters) {
  EXPECT_EQ(DecodeUtf8("plain"), "plain");
  EXPECT_EQ(DecodeUtf8("\xE4\xBD\xA0"), "\xE4\xBD\xA0");
  EXPECT_EQ(DecodeUtf8("a\xFF"
                       "b"),
            "a\xEF\xBF\xBD"
            "b");
  EXPECT_EQ(DecodeUtf8("\xE4\xBD"), "\xEF\xBF\xBD\xEF\xBF\xBD");
}

// The parser as the connection runs it: chunks in, queued items out.
class ParseTest : public ::testing::Test {
 protected:
  std::vector<ReceivedItem> Feed(const Bytes& plain, std::initializer_list<size_t> cuts = {}) {
    Bytes wire = Complemented(plain);
    size_t from = 0;
    std::vector<size_t> ends(cuts);
    ends.push_back(wire.size());
    for (size_t to : ends) {
      SocketStream s = Chunk(wire, from, to);
      failed_ = conn_.OnResponse(s) || failed_;
      from = to;
    }
    return conn_.responses().PopAll();
  }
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

TEST_F(ParseTest, HeadFieldsAreSignExtended) {
  auto items = Feed(Frame(-2, 1000, -25536, -1, ""));
  ASSERT_EQ(items.size(), 1u);
  const Response& r = AsResponse(items[0]);
  EXPECT_EQ(r.MainId, -2);
  EXPECT_EQ(r.MsgIndex, -25536);
  EXPECT_EQ(r.ErrCode, -1);
  EXPECT_EQ(r.Datas, "");
}

TEST_F(ParseTest, OnlyCompressionByteOneMeansZlib) {
  std::string text = std::string(300, 'x') + "终";
  auto items =
      Feed(nettest::Concat({Frame(1, 1, 1, 0, nettest::Deflate(text), 1), Frame(1, 2, 2, 0, "plain", 2)}));
  ASSERT_EQ(items.size(), 2u);
  EXPECT_EQ(AsResponse(items[0]).Datas, text);
  EXPECT_EQ(AsResponse(items[1]).Datas, "plain");
}

TEST_F(ParseTest, OnlyModuleZeroMessageTenIsAHeartbeat) {
  auto items =
      Feed(nettest::Concat({Frame(0, 10, 0, 0, ""), Frame(0, 11, 0, 0, ""), Frame(5, 10, 0, 0, "")}));
  ASSERT_EQ(items.size(), 3u);
  EXPECT_TRUE(IsHeartbeat(items[0]));
  EXPECT_EQ(AsResponse(items[1]).SubId, 11);
  EXPECT_EQ(AsResponse(items[2]).MainId, 5);
}

TEST_F(ParseTest, BadFramesFailTheChunk) {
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
    conn.ring().SetIndices(STREAM_BUF_LEN - 2, STREAM_BUF_LEN - 2);
    Bytes wire = Complemented(f);
    if (whole) {
      SocketStream s = Chunk(wire);
      EXPECT_FALSE(conn.OnResponse(s));
    } else {
      for (size_t from = 0; from < wire.size(); from += 3) {
        SocketStream s = Chunk(wire, from, from + 3);
        EXPECT_FALSE(conn.OnResponse(s));
      }
    }
    auto items = conn.responses().PopAll();
    ASSERT_EQ(items.size(), 1u) << (whole ? "whole" : "pieces");
    EXPECT_EQ(AsResponse(items[0]).Datas, std::string(40, 'r'));
    EXPECT_EQ(conn.ring().Length(), 0);
  }
}

TEST_F(ParseTest, AChunkThatWouldOverflowTheRingIsRefusedWhole) {
  // The largest frame the ring can hold: 12288 bytes. One byte short of it, the ring has one free byte.
  Bytes wire = Complemented(Frame(1, 1, 1, 0, std::string(STREAM_BUF_LEN - 1 - 14, 'b')));
  for (size_t from = 0; from < wire.size() - 1; from += 4096) {
    SocketStream s = Chunk(wire, from, std::min(from + 4096, wire.size() - 1));
    ASSERT_FALSE(conn_.OnResponse(s));
  }
  ASSERT_EQ(conn_.ring().Free(), 1);
  const int end = conn_.ring().End();
  SocketStream over = Chunk(nettest::Concat({Bytes{wire.back()}, Bytes{0xFF}}));
  EXPECT_TRUE(conn_.OnResponse(over));
  EXPECT_EQ(conn_.ring().Free(), 1);
  EXPECT_EQ(conn_.ring().End(), end);
  EXPECT_EQ(conn_.GetResponsesCount(), 0);
  EXPECT_TRUE(log_->Contains("receive ring overflow"));

  // The same last byte alone completes the frame.
  SocketConnection fits;
  for (size_t from = 0; from < wire.size(); from += 4096) {
    SocketStream s = Chunk(wire, from, from + 4096);
    ASSERT_FALSE(fits.OnResponse(s));
  }
  EXPECT_EQ(fits.GetResponsesCount(), 1);
}

}  // namespace
}  // namespace Kelmora
