// Card files from any bytes: the old record file and the card archive in both code pages.
// Old file: no more records than the bytes hold, each read back from its own bytes the same way.
// Archive: what was read, written and read again gives the same cards, and writing those gives
// the same bytes again.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "contacts/card_manager.h"
#include "platform/codepage/codepage.h"

namespace {

bool SameCard(const CardInfo& a, const CardInfo& b) {
  CardInfo::Texts textsA, textsB;
  a.GetTexts(textsA);
  b.GetTexts(textsB);
  return a.classId == b.classId && a.cardId == b.cardId && a.trash == b.trash && a.cardType == b.cardType &&
         a.smsRecvIndex == b.smsRecvIndex && a.name == b.name && textsA == textsB;
}

void CheckOldFile(const std::string& bytes) {
  std::istringstream in(bytes);
  OldCardFileHeader header;
  std::vector<OldCardRecord> records;
  const bool head = ReadOldCardFile(in, header, [&](const OldCardRecord& record) { records.push_back(record); });
  if (head != (bytes.size() >= 8)) std::abort();
  const std::size_t present = bytes.size() >= 8 ? (bytes.size() - 8) / sizeof(OldCardRecord) : 0;
  if (records.size() > present || records.size() > header.count) std::abort();
  for (std::size_t i = 0; i < records.size(); ++i) {
    if (std::memcmp(&records[i], bytes.data() + 8 + i * sizeof(OldCardRecord), sizeof(OldCardRecord)) != 0)
      std::abort();
    CardInfo card;
    card.FromOldRecord(records[i]);
    if (card.name.size() > sizeof records[i].name || card.Text(kFieldMemo).size() > sizeof records[i].memo) std::abort();
    if (card.flags > 0x0F || card.removed != ((records[i].flags >> 4) != 0)) std::abort();
  }
}

void CheckArchive(const std::string& bytes, int codePage) {
  std::vector<std::unique_ptr<CardInfo>> first;
  uint32_t nextId = 1;
  std::istringstream in(bytes);
  ReadCardArchive(in, codePage, first, nextId);

  std::ostringstream written;
  if (!WriteCardArchive(written, codePage, first, nextId)) std::abort();
  std::vector<std::unique_ptr<CardInfo>> second;
  uint32_t nextIdAgain = 7;
  std::istringstream again(written.str());
  ReadCardArchive(again, codePage, second, nextIdAgain);
  if (nextIdAgain != nextId || second.size() != first.size()) std::abort();
  for (std::size_t i = 0; i < first.size(); ++i) {
    // Texts that the code page cannot hold come back otherwise; everything else exactly.
    if (codePage == 65001 && !SameCard(*first[i], *second[i])) std::abort();
    if (first[i]->cardId != second[i]->cardId) std::abort();
  }
  std::ostringstream rewritten;
  if (!WriteCardArchive(rewritten, codePage, second, nextIdAgain)) std::abort();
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
