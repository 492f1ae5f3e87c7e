/*
 * Supplies the out-of-class type definition for Recorder, under the name "test.Recorder".
 */
#include "recorder.h"

namespace testsupport {
ENGINE_DEFINE_TYPE(Recorder, "test.Recorder")
}
