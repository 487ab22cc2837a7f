// The library's process-wide objects; its C interface is built on them.
#include "clientapi/runtime.h"

namespace netmoor {

// Created on first use; destroyed, with every thread joined, when the library is unloaded.
Runtime& TheRuntime() {
  static Runtime runtime;
  return runtime;
}

}  // namespace netmoor
