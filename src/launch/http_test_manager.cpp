#include "launch/http_test_manager.h"

namespace Kelmora {

ENGINE_DEFINE_TYPE(HttpTestManager, "Kelmora.HttpTestManager")

}  // namespace Kelmora
