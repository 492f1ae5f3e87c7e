#pragma once
// Serial numbers of requests. Serials run from 1 to 0x7FFFFFFE, but only their low 16 bits travel
// in a frame head and come back as a signed 16-bit value. Every comparison between a full serial
// and an echoed one is therefore made on the low 16 bits, in serial-number arithmetic (RFC 1982):
// an echoed value is "after" the highest delivered one when it lies 1 to 32767 steps ahead of it
// modulo 65536. This agrees with plain comparison for serials 1 to 32767 and stays sound across
// the 16-bit wrap, as long as fewer than 32768 serials are issued between two delivered answers.
// An echoed 0 means "answers no request", so serials whose low 16 bits are 0 are never issued.
#include <cstdint>

namespace Kelmora {

struct Serial {
  static constexpr int32_t kLast = 0x7FFFFFFE;

  // The serial after `current`; after kLast comes 1.
  static int32_t Next(int32_t current) {
    int32_t next = current >= kLast ? 1 : current + 1;
    return static_cast<uint16_t>(next) == 0 ? next + 1 : next;
  }
  // What a frame head carries of a serial (and what a receiver reads back).
  static int16_t Wire(int32_t serial) { return static_cast<int16_t>(static_cast<uint16_t>(serial)); }
  // Steps from `highest` forward to `echoed`, modulo 65536.
  static uint16_t Distance(int32_t highest, int32_t echoed) {
    return static_cast<uint16_t>(static_cast<uint16_t>(echoed) - static_cast<uint16_t>(highest));
  }
  // True when a response echoing `echoed` answers a request issued after `highest`.
  static bool IsAfter(int32_t echoed, int32_t highest) {
    uint16_t d = Distance(highest, echoed);
    return static_cast<uint16_t>(echoed) != 0 && d >= 1 && d <= 0x7FFF;
  }
  // The full serial that `echoed` stands for when IsAfter(echoed, highest) holds.
  static int32_t Advance(int32_t highest, int32_t echoed) {
    int64_t v = static_cast<int64_t>(highest) + Distance(highest, echoed);
    return v > kLast ? static_cast<int32_t>(v - kLast) : static_cast<int32_t>(v);
  }
  // True when a response echoing `echoed` answers the request of serial `serial`.
  static bool Matches(int32_t serial, int32_t echoed) {
    return static_cast<uint16_t>(serial) == static_cast<uint16_t>(echoed);
  }
};

}  // namespace Kelmora
