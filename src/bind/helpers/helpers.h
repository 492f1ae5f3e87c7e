#pragma once
// The binding's helper classes for scripts: Kelmora.ByteBuffer, Kelmora.PathUtility and
// Kelmora.ConvertUtility.

namespace bind {

void RegisterHelperTypes();

}  // namespace bind
