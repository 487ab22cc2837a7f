// The category files: the old record file and the archive of versions 200 and 210.
#include <cstring>
#include <string>

#include "app/archive.h"
#include "app/phone_text.h"
#include "contacts/card_class_manager.h"
#include "contacts/old_record_file.h"

namespace {

bool IsVirtualId(int32_t id) { return id >= kClassTrash && id <= kClassSearchResult; }

// The corrections every reader applies: the root has no parent, a category is never its own.
void RepairParent(CardClassInfo& category) {
  if (category.id == kClassRoot)
    category.parentId = -1;
  else if (category.parentId == category.id)
    category.parentId = kClassRoot;
}

// The items of a category node in the order of the file.
void ExchangeItems(KeyValueArchive& node, CardClassInfo& c) {
  const bool saving = node.IsSaving();
  auto text = [&](const wchar_t* name, std::wstring& field) {
    const ArchiveItem item = MakeArchiveItemString(name, field);
    if (saving)
      node.SaveWideString(item);
    else
      node.LoadWideString(item);
  };
  node.ExchangeUInt(MakeArchiveItemInt(L"classid", c.id));
  node.ExchangeUInt(MakeArchiveItemInt(L"cc_parentclassid", c.parentId));
  node.ExchangeUInt(MakeArchiveItemInt(L"cc_layercount", c.layerCount));
  node.ExchangeUInt(MakeArchiveItemInt(L"cc_ringid", c.ringId));
  node.ExchangeUInt(MakeArchiveItemInt(L"cc_recnoteid", c.recNoteId));
  node.ExchangeBool(MakeArchiveItemBool(L"cc_deleteflag", c.deleted));
  text(L"cc_classname", c.name);
  text(L"cc_ringmusic", c.ringMusic);
  node.ExchangeBool(MakeArchiveItemBool(L"cc_usedefsms", c.useDefaultSms));
  text(L"cc_smsmusic", c.smsMusic);
  node.ExchangeBool(MakeArchiveItemBool(L"cc_usedeflword", c.useDefaultLeaveWord));
  text(L"cc_lwordmusic", c.leaveWordMusic);
  node.ExchangeBool(MakeArchiveItemBool(L"cc_usedefring", c.useDefaultRing));
  node.ExchangeBool(MakeArchiveItemBool(L"cc_enableaddsub", c.enableAddSub));
}

}  // namespace

void CardClassInfo::FromOldRecord(const OldClassRecord& record) {
  OldClassRecord r = record;  // the text exchange takes a writable field
  id = r.id;
  parentId = r.parentId;
  layerCount = r.layerCount;
  ringId = r.ringId;
  recNoteId = r.recNoteId;
  deleted = r.deleted != 0;
  ExchangeFixedTextW(name, r.name, sizeof r.name, 1);
  ExchangeFixedTextW(ringMusic, r.ringMusic, sizeof r.ringMusic, 1);
  useDefaultSms = r.useDefaultSms != 0;
  ExchangeFixedTextW(smsMusic, r.smsMusic, sizeof r.smsMusic, 1);
  useDefaultLeaveWord = r.useDefaultLeaveWord != 0;
  ExchangeFixedTextW(leaveWordMusic, r.leaveWordMusic, sizeof r.leaveWordMusic, 1);
  useDefaultRing = r.useDefaultRing != 0;
  enableAddSub = r.enableAddSub != 0;
}

bool ReadOldClassFile(std::istream& in, OldClassFileHeader& header,
                      const std::function<void(const OldClassRecord&)>& onRecord, bool* damaged) {
  return ReadOldRecordFile(in, header, onRecord, damaged);
}

CardClassPtr ClassFromOldRecord(const OldClassRecord& record) {
  if (IsVirtualId(record.id) || record.id < 0) return nullptr;
  auto category = std::make_unique<CardClassInfo>();
  category->FromOldRecord(record);
  RepairParent(*category);
  return category;
}

void ReadClassArchive(std::istream& in, int codePage, std::vector<CardClassPtr>& classes, int32_t& nextId,
                      bool* damaged) {
  KeyValueArchive root = KeyValueArchive::OpenRootForLoad(in, kCardClassSectionName, codePage);
  int32_t major = 0;
  int32_t minor = 0;
  root.ExchangeInt(MakeArchiveItemInt(L"MajorVersion", major));
  root.ExchangeInt(MakeArchiveItemInt(L"MinorVersion", minor));
  root.ExchangeUInt(MakeArchiveItemInt(L"NextId", nextId));
  KeyValueArchive list = KeyValueArchive::OpenChild(root, L"cardclass", codePage);
  for (uint32_t i = 0;; ++i) {
    KeyValueArchive node = KeyValueArchive::OpenChild(list, std::to_wstring(i), codePage);
    if (!node.IsOpen()) break;
    auto category = std::make_unique<CardClassInfo>();
    ExchangeItems(node, *category);
    node.ReadExtraItems(category->extraItems);
    if (IsVirtualId(category->id)) continue;
    RepairParent(*category);
    classes.push_back(std::move(category));
  }
  if (damaged) *damaged = root.Damaged();
}

bool WriteClassArchive(std::ostream& out, int codePage, const std::vector<CardClassPtr>& classes, int32_t nextId) {
  KeyValueArchive root = KeyValueArchive::OpenRootForSave(out, kCardClassSectionName, codePage);
  int32_t major = 1;
  int32_t minor = 0;
  root.ExchangeInt(MakeArchiveItemInt(L"MajorVersion", major));
  root.ExchangeInt(MakeArchiveItemInt(L"MinorVersion", minor));
  root.ExchangeUInt(MakeArchiveItemInt(L"NextId", nextId));
  {
    KeyValueArchive list = KeyValueArchive::OpenChild(root, L"cardclass", codePage);
    uint32_t position = 0;
    for (const CardClassPtr& stored : classes) {
      KeyValueArchive node = KeyValueArchive::OpenChild(list, std::to_wstring(position++), codePage);
      CardClassInfo& category = *stored;  // saving reads the fields only
      ExchangeItems(node, category);
      node.WriteExtraItems(category.extraItems);
    }
    list.Close();
  }
  return root.Close();
}
