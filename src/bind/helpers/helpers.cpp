/*
 * Asks the three helper classes for their StaticType, so that the registry knows them.
 */
#include "bind/helpers/helpers.h"

#include "bind/helpers/byte_buffer.h"
#include "bind/helpers/convert_utility.h"
#include "bind/helpers/path_utility.h"

namespace bind {

void RegisterHelperTypes() {
  Kelmora::ByteBuffer::StaticType();
  Kelmora::PathUtility::StaticType();
  Kelmora::ConvertUtility::StaticType();
}

}  // namespace bind
