#include <gtest/gtest.h>

#include <random>
#include <string>

#include "net/utf8_check.h"
#include "net/utf8_text.h"

namespace Kelmora {
namespace {

// The definition: a walk of well-formed sequences (Unicode table 3-7) that reaches the end.
bool Reference(const std::string& s) {
  const auto* b = reinterpret_cast<const uint8_t*>(s.data());
  for (size_t i = 0; i < s.size();) {
    const size_t n = Utf8SequenceLength(b, s.size(), i);
    if (n == 0) return false;
    i += n;
  }
  return true;
}

// Every sequence of one to three bytes from the bytes that matter, and four-byte sequences over
// their lead and second bytes, each at every position of a block and across lanes and blocks.
TEST(Utf8Check, AgreesWithTheDefinitionOnEveryShortSequenceAtEveryOffset) {
  const int interesting[] = {0x00, 0x41, 0x7F, 0x80, 0x8F, 0x90, 0x9F, 0xA0, 0xBF, 0xC0, 0xC1, 0xC2, 0xDF,
                             0xE0, 0xE1, 0xEC, 0xED, 0xEE, 0xEF, 0xF0, 0xF1, 0xF3, 0xF4, 0xF5, 0xFF};
  std::vector<std::string> seqs;
  for (int a : interesting) {
    seqs.push_back(std::string(1, static_cast<char>(a)));
    for (int b : interesting) {
      seqs.push_back({static_cast<char>(a), static_cast<char>(b)});
      for (int c : interesting) {
        seqs.push_back({static_cast<char>(a), static_cast<char>(b), static_cast<char>(c)});
        seqs.push_back({static_cast<char>(a), static_cast<char>(b), static_cast<char>(c), '\x80'});
        seqs.push_back({static_cast<char>(a), static_cast<char>(b), static_cast<char>(c), '\xBF', 'x'});
      }
    }
  }
  size_t disagreements = 0;
  for (const auto& seq : seqs)
    for (size_t offset = 0; offset < 40; ++offset)  // across lanes (16) and blocks (32)
      for (const char* after : {"", "z", "0123456789abcdefghij"}) {
        const std::string s = std::string(offset, 'a') + seq + after;
        if (IsWellFormedUtf8(s.data(), s.size()) != Reference(s) && disagreements++ < 10)
          ADD_FAILURE() << "offset " << offset << ", sequence of " << seq.size() << " bytes, first "
                        << static_cast<int>(static_cast<uint8_t>(seq[0]));
      }
  EXPECT_EQ(disagreements, 0u);
}

TEST(Utf8Check, AgreesWithTheDefinitionOnRandomText) {
  std::mt19937 rng(7);
  const std::string pieces[] = {"a",    "{\"k\":1}", "é",    "中文",        "\xF0\x9F\x98\x80",
                                "\x80", "\xE4\xBD",  "\xFF", "\xED\xA0\x80"};
  for (int round = 0; round < 20000; ++round) {
    std::string s;
    const int n = static_cast<int>(rng() % 40);
    for (int i = 0; i < n; ++i) {
      const size_t k = rng() % std::size(pieces);
      // Mostly well-formed pieces, so that long valid runs with a fault somewhere are common.
      s += pieces[(k >= 5 && rng() % 8 != 0) ? rng() % 5 : k];
    }
    ASSERT_EQ(IsWellFormedUtf8(s.data(), s.size()), Reference(s)) << "round " << round;
  }
}

TEST(Utf8Text, IllFormedBytesBecomeReplacementCharacters) {
  EXPECT_EQ(DecodeUtf8(std::string(100, 'a') + "中\xFF"), std::string(100, 'a') + "中\xEF\xBF\xBD");
  EXPECT_EQ(DecodeUtf8("\xE4\xBD"), "\xEF\xBF\xBD\xEF\xBF\xBD");
}

}  // namespace
}  // namespace Kelmora
