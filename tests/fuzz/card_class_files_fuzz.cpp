// Category files from any bytes: the old record file and the category archive in both code pages.
// Old file: no more records than the bytes hold, each read back from its own bytes, and the
// loader's corrections hold for every category it keeps. Archive: what was read, written and read
// again gives the same categories, and writing those gives the same bytes again.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "contacts/card_class_manager.h"
#include "platform/codepage/codepage.h"

namespace {

bool SameClass(const CardClassInfo& a, const CardClassInfo& b) {
  return a.id == b.id && a.parentId == b.parentId && a.layerCount == b.layerCount && a.ringId == b.ringId &&
         a.recNoteId == b.recNoteId && a.deleted == b.deleted && a.name == b.name && a.ringMusic == b.ringMusic &&
         a.useDefaultSms == b.useDefaultSms && a.smsMusic == b.smsMusic &&
         a.useDefaultLeaveWord == b.useDefaultLeaveWord && a.leaveWordMusic == b.leaveWordMusic &&
         a.useDefaultRing == b.useDefaultRing && a.enableAddSub == b.enableAddSub && a.extraItems == b.extraItems;
}

// The corrections every reader makes: no virtual id, the root without a parent, no self-parent.
void CheckCorrected(const CardClassInfo& category) {
  if (category.id >= kClassTrash && category.id <= kClassSearchResult) std::abort();
  if (category.id == kClassRoot && category.parentId != -1) std::abort();
  if (category.id != kClassRoot && category.parentId == category.id) std::abort();
}

void CheckOldFile(const std::string& bytes) {
  std::istringstream in(bytes);
  OldClassFileHeader header;
  std::vector<OldClassRecord> records;
  const bool head = ReadOldClassFile(in, header, [&](const OldClassRecord& record) { records.push_back(record); });
  if (head != (bytes.size() >= 8)) std::abort();
  const std::size_t present = bytes.size() >= 8 ? (bytes.size() - 8) / sizeof(OldClassRecord) : 0;
  if (records.size() > present || records.size() > header.count) std::abort();
  for (std::size_t i = 0; i < records.size(); ++i) {
    const OldClassRecord& record = records[i];
    if (std::memcmp(&record, bytes.data() + 8 + i * sizeof(OldClassRecord), sizeof(OldClassRecord)) != 0) std::abort();
    CardClassPtr category = ClassFromOldRecord(record);
    const bool skipped = record.id < 0 || (record.id >= kClassTrash && record.id <= kClassSearchResult);
    if (skipped != !category) std::abort();
    if (!category) continue;
    CheckCorrected(*category);
    if (category->id != record.id || category->deleted != (record.deleted != 0)) std::abort();
    if (category->name.size() > sizeof record.name || category->leaveWordMusic.size() > sizeof record.leaveWordMusic)
      std::abort();
  }
}

void CheckArchive(const std::string& bytes, int codePage) {
  std::vector<CardClassPtr> first;
  int32_t nextId = kEmptyStoreNextId;
  std::istringstream in(bytes);
  ReadClassArchive(in, codePage, first, nextId);
  for (const CardClassPtr& category : first) CheckCorrected(*category);

  std::ostringstream written;
  if (!WriteClassArchive(written, codePage, first, nextId)) std::abort();
  std::vector<CardClassPtr> second;
  int32_t nextIdAgain = 7;
  std::istringstream again(written.str());
  ReadClassArchive(again, codePage, second, nextIdAgain);
  if (nextIdAgain != nextId || second.size() != first.size()) std::abort();
  for (std::size_t i = 0; i < first.size(); ++i) {
    // Texts that the code page cannot hold come back otherwise; everything else exactly.
    if (codePage == 65001 && !SameClass(*first[i], *second[i])) std::abort();
    if (first[i]->id != second[i]->id || first[i]->parentId != second[i]->parentId) std::abort();
  }
  std::ostringstream rewritten;
  if (!WriteClassArchive(rewritten, codePage, second, nextIdAgain)) std::abort();
  if (codePage == 65001 && rewritten.str() != written.str()) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  platform::codepage::SetAnsiCodePage(platform::codepage::kGbk);
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  CheckOldFile(bytes);
  CheckArchive(bytes, 65001);
  CheckArchive(bytes, 0);
  return 0;
}
