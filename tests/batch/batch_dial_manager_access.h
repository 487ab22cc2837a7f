#pragma once
// A task store of a test's own over the test's data-file store.
#include <memory>

#include "app/data_store.h"
#include "batch/batch_dial_manager.h"

class BatchDialManagerTestAccess {
 public:
  static std::unique_ptr<BatchDialManager> Create(DataStore& store) {
    return std::unique_ptr<BatchDialManager>(new BatchDialManager(store, false));
  }
};
