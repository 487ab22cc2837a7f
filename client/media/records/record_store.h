#pragma once
// What the call log and the recordings list share: a data section of the data-file store that
// their callback answers, a bundle of events they announce through, and a process-wide count of
// the records the user has not looked at yet (missed calls, unheard memos), raised when such a
// record is announced as Updated and cleared when the user has seen them or a record goes.
//
// Derived is the manager (it answers OnStoreRequest and keeps the count as the static member its
// callers name); Record the record type; Events its bundle, with Updated and Changed signals that
// carry a `const Record*`. Everything runs on the GUI thread.
#include <boost/signals2/connection.hpp>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "app/data_store.h"

template <typename Derived, typename Record, typename Events>
class RecordStore {
 public:
  RecordStore(const RecordStore&) = delete;
  RecordStore& operator=(const RecordStore&) = delete;

  // Nothing is written until the store saves all modified sections.
  void MarkModified() { store_.MarkModified(section_); }

  // The process-wide manager, its section loaded once (a migration at start-up may have loaded it
  // already).
  static Derived& LoadedInstance() {
    Derived& manager = Derived::Instance();
    if (!manager.store_.IsLoaded(manager.section_)) manager.Load();
    return manager;
  }

 protected:
  // Whether an updated record is one the user has yet to see.
  using Unseen = bool (*)(const Record& record);

  // Connects Updated to the counting.
  RecordStore(Events& events, DataStore& store, const wchar_t* section, uint32_t& unseenCount, Unseen unseen)
      : events_(events),
        store_(store),
        section_(section),
        unseenCount_(unseenCount),
        unseen_(unseen),
        self_(std::make_shared<RecordStore*>(this)) {
    connections_.emplace_back(events_.Updated.connect([this](const Record* record) { CountUpdated(record); }));
  }
  // The store's callback no longer reaches the manager.
  ~RecordStore() { *self_ = nullptr; }

  // The section, answered by Derived::OnStoreRequest for as long as the manager is there.
  // maxFileBytes: the largest file it writes and reads (DataSection).
  void RegisterStoreSection(int32_t version, bool includeInBackups, uint64_t maxFileBytes) {
    std::weak_ptr<RecordStore*> self = self_;
    store_.RegisterSection(
        section_, version,
        [self](DataStoreRequest& request) {
          auto owner = self.lock();
          return owner && *owner && static_cast<Derived*>(*owner)->OnStoreRequest(request);
        },
        includeInBackups, maxFileBytes);
  }
  // On Updated: a record the user has yet to see is counted; then Changed with it, and the
  // section is marked modified.
  void CountUpdated(const Record* record) {
    if (record && unseen_(*record)) ++unseenCount_;
    events_.Changed(record);
    MarkModified();
  }
  // The user has seen them: the count goes to 0, announced by Changed with null when it was not 0.
  void MarkAllSeen() {
    if (unseenCount_ == 0) return;
    unseenCount_ = 0;
    events_.Changed(nullptr);
  }
  // A record went: which of the newest were unseen is no longer known. Not announced here; the
  // removal is.
  void ForgetUnseen() { unseenCount_ = 0; }

  Events& events_;
  DataStore& store_;
  // Connections that end with the manager.
  std::vector<boost::signals2::scoped_connection> connections_;

 private:
  const std::wstring section_;
  uint32_t& unseenCount_;
  const Unseen unseen_;
  // Lets the store's callback know whether the manager is still there.
  std::shared_ptr<RecordStore*> self_;
};
