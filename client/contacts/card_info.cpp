/*
 * Stores a contact card's texts in one compact heap block and provides the field tables, captions
 * and card-building helpers around it. The name is a separate string; phone numbers, other texts,
 * custom values and extra items share the block, which is null when none of them is present.
 * Readers find their slot by walking over the ones before it, while a single setter encodes its
 * value and has ReplaceSlot rebuild the block. Code that handles many fields at once goes through
 * Texts with GetTexts and SetTexts, which unpack or pack everything in one pass. Cards are built
 * from an old fixed-width record, from a table row with a column map, or from a single phone
 * number.
 */
#include "contacts/card_info.h"

#include <algorithm>
#include <cstring>
#include <mutex>
#include <set>

#include "app/language.h"
#include "app/phone_text.h"
#include "app/text.h"
#include "media/phone_number.h"

namespace {

// One card field's fixed properties. The row carries no index of its own, because its position in
// kFields is the field index.
struct FieldRow {
  std::wstring_view key;
  CardFieldKind kind;
  int icon;
};

// Rows must stay in field order 0-19, since the kind, key and icon lookups go by position;
// swapping two rows would give each field the other's key.
constexpr std::array<FieldRow, kCardFieldCount> kFields = {{
    {L"c_name", kFieldKindName, 0},
    {L"c_mobile1", kFieldKindNumber, 24},
    {L"c_mobile2", kFieldKindNumber, 24},
    {L"c_officephone1", kFieldKindNumber, 26},
    {L"c_officephone2", kFieldKindNumber, 26},
    {L"c_internalphone", kFieldKindNumber, 27},
    {L"c_faxphone", kFieldKindNumber, 28},
    {L"c_homephone", kFieldKindNumber, 29},
    {L"c_msn", kFieldKindMessenger, 30},
    {L"c_qq", kFieldKindMessenger, 31},
    {L"c_skype", kFieldKindMessenger, 32},
    {L"c_email", kFieldKindEmail, 33},
    {L"c_homepage", kFieldKindWebPage, 42},
    {L"c_company", kFieldKindOther, 0},
    {L"c_companyposition", kFieldKindOther, 0},
    {L"c_companyaddress", kFieldKindAddress, 0},
    {L"c_companypostcode", kFieldKindAddress, 0},
    {L"c_homeaddress", kFieldKindAddress, 29},
    {L"c_homepostcode", kFieldKindAddress, 0},
    {L"c_memo", kFieldKindOther, 0},
}};

// Each caption names one field: an import of a backup finds every column by its caption.
// clang-format off
constexpr CardFieldNameTable kEnglishNames = {
    L"Name",            L"Mobile1",           L"Mobile2",      L"Office1",        L"Office2",
    L"Ext.",            L"Fax",               L"Home",         L"Msn",            L"Qq",
    L"Skype",           L"Email",             L"Homepage",     L"Company name",   L"Dept. position",
    L"Company address", L"Company post code", L"Home address", L"Home post code", L"Remark",
    L"####qvorgclassid####",
};
// clang-format on

constexpr CardFieldNameTable kChineseLongNames = {
    L"姓名",     L"移动电话1", L"移动电话2", L"办公电话1", L"办公电话2", L"分机号码", L"传真",
    L"家庭电话", L"MSN",       L"QQ",        L"Skype",     L"电子邮件",  L"主页",     L"单位名称",
    L"部门职务", L"单位地址",  L"单位邮编",  L"家庭地址",  L"家庭邮编",  L"备注信息", L"####QVORGCLASSID####",
};

// The short company captions drop the word for company, so the bare words for address and post
// code mean the company's, while the home ones keep their prefix.
constexpr CardFieldNameTable kChineseShortNames = {
    L"姓名", L"移动1", L"移动2", L"办公1", L"办公2",    L"分机",     L"传真",
    L"家庭", L"MSN",   L"QQ",    L"Skype", L"邮件",     L"主页",     L"单位",
    L"职务", L"地址",  L"邮编",  L"家庭地址", L"家庭邮编", L"备注", L"####QVORGCLASSID####",
};

// Position decides the meaning, not the wording: the caption for a main phone stands for Mobile2
// and the one for a cordless phone for the extension. The last entry, index 20, is the category
// column.
constexpr CardFieldNameTable kOutlookNames = {
    L"中文称谓", L"移动电话",     L"主要电话", L"商务电话",        L"商务电话 2",         L"无绳电话",
    L"商务传真", L"家庭电话",     L"MSN",      L"QQ",              L"Skype",              L"电子邮件地址",
    L"网页",     L"单位名称",     L"部门职务", L"商务地址 街道",   L"商务地址 邮政编码",  L"家庭地址",
    L"家庭邮编", L"备注信息",     L"类别",
};

// Captions are not unique here: both mobile fields share one, and so do both office fields. Code
// that searches this table by caption has to decide which field gets the column.
constexpr CardFieldNameTable kAddressBookNames = {
    L"姓名",   L"移动电话",     L"移动电话", L"业务电话",     L"业务电话",             L"分机号码",
    L"业务传真", L"住宅电话",   L"MSN",      L"QQ",           L"Skype",                L"电子邮件地址",
    L"业务网页", L"公司",       L"职务",     L"公司所在街道", L"公司所在地的邮政编码", L"住宅所在街道",
    L"住宅所在地的邮政编码",    L"附注",     L"类别",
};

// The ids of the captions the windows show; each catalog names them in its language.
constexpr std::array<TextId, kCardFieldCount> kShownLongNames = {
    MessageIdInContext("card field", "Name"),
    MessageIdInContext("card field", "Mobile1"),
    MessageIdInContext("card field", "Mobile2"),
    MessageIdInContext("card field", "Office1"),
    MessageIdInContext("card field", "Office2"),
    MessageIdInContext("card field", "Ext."),
    MessageIdInContext("card field", "Fax"),
    MessageIdInContext("card field", "Home"),
    MessageIdInContext("card field", "Msn"),
    MessageIdInContext("card field", "Qq"),
    MessageIdInContext("card field", "Skype"),
    MessageIdInContext("card field", "Email"),
    MessageIdInContext("card field", "Homepage"),
    MessageIdInContext("card field", "Company name"),
    MessageIdInContext("card field", "Dept. position"),
    MessageIdInContext("card field", "Company address"),
    MessageIdInContext("card field", "Company post code"),
    MessageIdInContext("card field", "Home address"),
    MessageIdInContext("card field", "Home post code"),
    MessageIdInContext("card field", "Remark"),
};

// The separate context lets a catalog give a shorter caption for the same English word. The order
// must match the field indexes, as in the long table.
constexpr std::array<TextId, kCardFieldCount> kShownShortNames = {
    MessageIdInContext("card field, short", "Name"),
    MessageIdInContext("card field, short", "Mobile1"),
    MessageIdInContext("card field, short", "Mobile2"),
    MessageIdInContext("card field, short", "Office1"),
    MessageIdInContext("card field, short", "Office2"),
    MessageIdInContext("card field, short", "Ext."),
    MessageIdInContext("card field, short", "Fax"),
    MessageIdInContext("card field, short", "Home"),
    MessageIdInContext("card field, short", "Msn"),
    MessageIdInContext("card field, short", "Qq"),
    MessageIdInContext("card field, short", "Skype"),
    MessageIdInContext("card field, short", "Email"),
    MessageIdInContext("card field, short", "Homepage"),
    MessageIdInContext("card field, short", "Company name"),
    MessageIdInContext("card field, short", "Dept. position"),
    MessageIdInContext("card field, short", "Company address"),
    MessageIdInContext("card field, short", "Company post code"),
    MessageIdInContext("card field, short", "Home address"),
    MessageIdInContext("card field, short", "Home post code"),
    MessageIdInContext("card field, short", "Remark"),
};

// A text kept once for the process: a table of views into these never dangles.
std::wstring_view Kept(std::wstring text) {
  // A set keeps its elements in place when others are added, and nothing is erased here, so the
  // returned view stays valid. Memory grows with the number of different texts, not with the
  // number of calls. The lock allows calls from several threads.
  static std::mutex mutex;
  static std::set<std::wstring> texts;
  std::lock_guard lock(mutex);
  return *texts.insert(std::move(text)).first;
}

bool IsChineseLanguage(uint16_t languageId) {
  return languageId == kLanguageChineseSimplified || languageId == kLanguageChineseTraditional;
}

// FindField sends both the wanted number and the stored ones through this same call, so they are
// compared in one normalized form.
std::string Comparable(const CPhoneNumberAX& numbers, const std::string& number) {
  return numbers.NormalizeNumberEx(number, 0, true);
}

}  // namespace

const std::map<int32_t, std::wstring>& GetCardTypeNames() {
  static const std::map<int32_t, std::wstring> names = {
      {kCardBlacklisted, L"blacklisted"}, {kCardNormal, L"normal"}, {kCardVip, L"vip"}};
  return names;
}

const std::map<std::wstring, int32_t>& GetCardTypeValues() {
  // Derived from GetCardTypeNames, so a type added there is known in both directions without a
  // second edit.
  static const std::map<std::wstring, int32_t> values = [] {
    std::map<std::wstring, int32_t> reverse;
    for (const auto& [value, name] : GetCardTypeNames()) reverse.emplace(name, value);
    return reverse;
  }();
  return values;
}

CardFieldKind GetCardFieldKind(int index) {
  // Index 20, the category column, is no card field and falls under this check too, as does -1 for
  // no field.
  if (index < 0 || index >= kCardFieldCount) return kFieldKindOther;
  return kFields[static_cast<std::size_t>(index)].kind;
}

const std::array<int, 21>& GetCardFieldIcons() {
  static const std::array<int, 21> icons = [] {
    std::array<int, 21> table{};
    for (std::size_t i = 0; i < kFields.size(); ++i) table[i] = kFields[i].icon;
    // Entry 20 belongs to the category column, which has no row in kFields; the table has 21
    // entries to line up with the caption tables.
    table[20] = 0;
    return table;
  }();
  return icons;
}

std::wstring_view GetCardFieldKey(int index) {
  if (index < 0 || index >= kCardFieldCount) return {};
  return kFields[static_cast<std::size_t>(index)].key;
}

// Only kinds 0 and 1 look at the language; the others name a fixed table, so a file's captions can
// be matched whatever language the interface uses. English has no short form, so kind 1 gives the
// long captions there. An unknown kind gives null.
const CardFieldNameTable* GetCardFieldNames(int kind, uint16_t languageId) {
  switch (kind) {
    case 0: return IsChineseLanguage(languageId) ? &kChineseLongNames : &kEnglishNames;
    case 1: return IsChineseLanguage(languageId) ? &kChineseShortNames : &kEnglishNames;
    case 2: case 3: return &kEnglishNames;
    case 4: case 6: return &kChineseLongNames;
    case 5: case 7: return &kChineseShortNames;
    case 8: return &kOutlookNames;
    case 9: return &kAddressBookNames;
    default: return nullptr;
  }
}

const CardFieldNameTable* GetCardFieldNames(int kind) {
  // Only the two language-dependent kinds need the language manager.
  if (kind != 0 && kind != 1) return GetCardFieldNames(kind, 0);
  return GetCardFieldNames(kind, GetLanguageManager().LanguageId());
}

std::wstring GetCardFieldName(int index) {
  // Accepts 20 as well, one more than the card fields, because the caption tables end with the
  // category column.
  if (index < 0 || index > 20) return std::wstring();
  return std::wstring((*GetCardFieldNames(0))[static_cast<std::size_t>(index)]);
}

CardFieldNameTable ShownCardFieldNames(bool shortForm) {
  const std::array<TextId, kCardFieldCount>& ids = shortForm ? kShownShortNames : kShownLongNames;
  // Only the 20 card fields are filled; entry 20, the category column, stays an empty view. Kept
  // is needed because the translated string is a temporary and the table stores views.
  CardFieldNameTable names{};
  for (std::size_t i = 0; i < ids.size(); ++i) names[i] = Kept(Translate(ids[i]));
  return names;
}

// ---- packed texts ----
//
// A packed block: a 32-bit mask of the slots present (bit 23: extra items), then per present slot
// in slot order its length and characters, then the extra items (a count, then names and values).
// A number is its ANSI bytes. A wide text is stored one, two or four bytes a character, as its
// widest character needs: the length field holds the character count times four plus that width's
// code.

namespace {

// Slots 0-6 are the numbers, 7-18 the other texts, 19-22 the custom values, which makes bit 23 the
// first free one for the extra items. Moving a boundary changes how existing blocks are read.
constexpr int kNumberSlots = kNumberFieldCount;
constexpr int kFirstTextSlot = kNumberSlots;
constexpr int kFirstCustomSlot = kFirstTextSlot + 12;
constexpr int kSlotCount = kFirstCustomSlot + 4;
constexpr uint32_t kExtraItemsBit = 1u << kSlotCount;

// Works for numbers and texts alike because the text fields follow the numbers without a gap:
// Mobile1 (1) is slot 0 and the memo (19) slot 18. The name would give -1, so callers deal with it
// first.
int SlotOfField(int index) { return index - kFirstNumberField; }

// Writes seven bits a byte, lowest first, with the high bit set while more follow. 300 becomes AC
// 02: the low seven bits 2C with 80 added, then 300 >> 7 = 2. Anything below 128 takes one byte.
void PutCount(std::string& out, std::size_t count) {
  while (count >= 0x80) {
    out.push_back(static_cast<char>(0x80 | (count & 0x7F)));
    count >>= 7;
  }
  out.push_back(static_cast<char>(count));
}

// Moves p past the count. There is no end to check against, so p must stand exactly where PutCount
// wrote; a walk that is off by one slot would read characters as lengths.
std::size_t TakeCount(const uint8_t*& p) {
  std::size_t count = 0;
  for (int shift = 0;; shift += 7) {
    const uint8_t byte = *p++;
    count |= static_cast<std::size_t>(byte & 0x7F) << shift;
    if (!(byte & 0x80)) return count;
  }
}

void PutNarrow(std::string& out, std::string_view text) {
  PutCount(out, text.size());
  out.append(text);
}

void PutWide(std::string& out, std::wstring_view text) {
  uint32_t widest = 0;
  for (wchar_t c : text) widest = std::max(widest, static_cast<uint32_t>(c));
  // The widest character sets the width of the whole text, so a single Chinese character in a long
  // memo doubles the size of every character in it.
  const std::size_t width = widest < 0x100 ? 0 : widest < 0x10000 ? 1 : 2;
  // The length field counts characters, not bytes. "Ann" gives 3 << 2 | 0 = 12 and three bytes;
  // two Chinese characters below 0x10000 give 2 << 2 | 1 = 9 and four bytes.
  PutCount(out, text.size() << 2 | width);
  const std::size_t at = out.size();
  out.resize(at + (text.size() << width));
  char* p = out.data() + at;
  switch (width) {
    case 0:
      for (std::size_t i = 0; i < text.size(); ++i) p[i] = static_cast<char>(text[i]);
      break;
    case 1:
      for (std::size_t i = 0; i < text.size(); ++i) {
        const auto unit = static_cast<uint16_t>(text[i]);
        // The text can start at an odd address inside the block, so the units are copied with
        // memcpy rather than written through a uint16_t pointer.
        std::memcpy(p + 2 * i, &unit, sizeof unit);
      }
      break;
    default:
      // Reached only with a character of 0x10000 or more, which needs a four-byte wchar_t; the
      // characters can then be copied as they are.
      std::memcpy(p, text.data(), text.size() * sizeof(wchar_t));
      break;
  }
}

// Turns a wide text's length field into its size in bytes: 9 is two characters of width code 1, so
// 2 << 1 = 4.
std::size_t WideBytes(std::size_t field) { return (field >> 2) << (field & 3); }

// The result points into the block and is not a copy; it ends with the block, so a caller that
// keeps it has to make a string of it.
std::string_view TakeNarrow(const uint8_t*& p) {
  const std::size_t length = TakeCount(p);
  const std::string_view text(reinterpret_cast<const char*>(p), length);
  p += length;
  return text;
}

void TakeWide(const uint8_t*& p, std::wstring& text) {
  const std::size_t field = TakeCount(p);
  const std::size_t length = field >> 2;
  text.resize(length);
  switch (field & 3) {
    case 0:
      for (std::size_t i = 0; i < length; ++i) text[i] = static_cast<wchar_t>(p[i]);
      break;
    case 1:
      for (std::size_t i = 0; i < length; ++i) {
        uint16_t unit;
        std::memcpy(&unit, p + 2 * i, sizeof unit);
        text[i] = static_cast<wchar_t>(unit);
      }
      break;
    default:
      std::memcpy(text.data(), p, length * sizeof(wchar_t));
      break;
  }
  p += WideBytes(field);
}

// The slot number matters only for telling a number, whose field is a byte count, from a wide
// text, whose field also holds the width code. Passing the wrong kind would move p to a wrong
// place.
void SkipSlot(const uint8_t*& p, int slot) {
  const std::size_t field = TakeCount(p);
  p += slot < kNumberSlots ? field : WideBytes(field);
}

uint32_t MaskOf(const uint8_t* packed) {
  uint32_t mask = 0;
  // A card without a block reads as mask 0, so callers need no separate null check before testing
  // bits.
  if (packed) std::memcpy(&mask, packed, sizeof mask);
  return mask;
}

// Bytes of a whole block.
std::size_t PackedSize(const uint8_t* packed) {
  // The block does not store its own size; it is found by walking over everything in it. The extra
  // items are skipped as twice their count of wide texts, a name and a value each, hence the first
  // text slot as the kind.
  if (!packed) return 0;
  const uint32_t mask = MaskOf(packed);
  const uint8_t* p = packed + sizeof mask;
  for (int slot = 0; slot < kSlotCount; ++slot)
    if (mask & (1u << slot)) SkipSlot(p, slot);
  if (mask & kExtraItemsBit)
    for (std::size_t n = TakeCount(p) * 2; n > 0; --n) SkipSlot(p, kFirstTextSlot);
  return static_cast<std::size_t>(p - packed);
}

std::unique_ptr<uint8_t[]> CopyPacked(const uint8_t* packed) {
  const std::size_t size = PackedSize(packed);
  if (size == 0) return nullptr;
  auto copy = std::make_unique_for_overwrite<uint8_t[]>(size);
  std::memcpy(copy.get(), packed, size);
  return copy;
}

// Reserves four bytes for the mask, which is known only once the slots are written; SetMask fills
// them in at the end.
void BeginPacked(std::string& out) { out.assign(sizeof(uint32_t), '\0'); }

void SetMask(std::string& out, uint32_t mask) { std::memcpy(out.data(), &mask, sizeof mask); }

}  // namespace

void CardInfo::Texts::Clear() {
  for (std::string& number : numbers) number.clear();
  for (std::wstring& text : texts) text.clear();
  for (std::wstring& value : customValues) value.clear();
  extraItems.clear();
}

CardInfo::CardInfo(const CardInfo& other)
    : classId(other.classId),
      cardId(other.cardId),
      cardType(other.cardType),
      smsRecvIndex(other.smsRecvIndex),
      flags(other.flags),
      removed(other.removed),
      trash(other.trash),
      packed_(CopyPacked(other.packed_.get())),
      name(other.name) {}

// The block changes hands without copying. The source is left with a null block, so its packed
// fields read as empty, while its plain members keep their values.
CardInfo::CardInfo(CardInfo&& other) noexcept
    : classId(other.classId),
      cardId(other.cardId),
      cardType(other.cardType),
      smsRecvIndex(other.smsRecvIndex),
      flags(other.flags),
      removed(other.removed),
      trash(other.trash),
      packed_(std::move(other.packed_)),
      name(std::move(other.name)) {}

CardInfo& CardInfo::operator=(const CardInfo& other) {
  if (this == &other) return *this;
  // The copy is made before anything here changes, so a failed allocation leaves this card as it
  // was. The explicit move then selects the other assignment instead of calling this one again.
  CardInfo copy(other);
  return *this = std::move(copy);
}

CardInfo& CardInfo::operator=(CardInfo&& other) noexcept {
  classId = other.classId;
  cardId = other.cardId;
  cardType = other.cardType;
  smsRecvIndex = other.smsRecvIndex;
  flags = other.flags;
  removed = other.removed;
  trash = other.trash;
  packed_ = std::move(other.packed_);
  name = std::move(other.name);
  return *this;
}

// Returns the position of the slot's length field, or null when the slot is absent. Testing the
// mask first also covers a card without a block, whose null pointer must not be walked. The result
// is valid until the block is replaced.
const uint8_t* CardInfo::FindSlot(int slot) const {
  const uint32_t mask = MaskOf(packed_.get());
  if (!(mask & (1u << slot))) return nullptr;
  const uint8_t* p = packed_.get() + sizeof mask;
  for (int before = 0; before < slot; ++before)
    if (mask & (1u << before)) SkipSlot(p, before);
  return p;
}

std::array<std::string_view, kNumberFieldCount> CardInfo::NumberViews() const {
  std::array<std::string_view, kNumberFieldCount> views{};
  const uint32_t mask = MaskOf(packed_.get());
  // Leaves early when none of the seven low bits is set. Otherwise the walk can stop after the
  // number slots, as these come first in the block. The views point into the block, so any setter
  // that repacks the card invalidates them.
  if (!(mask & ((1u << kNumberSlots) - 1))) return views;
  const uint8_t* p = packed_.get() + sizeof mask;
  for (int slot = 0; slot < kNumberSlots; ++slot)
    if (mask & (1u << slot)) views[static_cast<std::size_t>(slot)] = TakeNarrow(p);
  return views;
}

void CardInfo::Pack(const std::string& packed) {
  // Expects at least the four mask bytes from BeginPacked. A zero mask drops the block, which
  // keeps the rule that a card without packed texts has a null pointer rather than an empty block.
  if (MaskOf(reinterpret_cast<const uint8_t*>(packed.data())) == 0) {
    packed_.reset();
    return;
  }
  packed_ = std::make_unique_for_overwrite<uint8_t[]>(packed.size());
  std::memcpy(packed_.get(), packed.data(), packed.size());
}

// encoded: the slot's length and characters, or empty to take the slot out.
void CardInfo::ReplaceSlot(int slot, const std::string& encoded) {
  const uint32_t mask = MaskOf(packed_.get());
  // Taking out a slot that is not there changes nothing, so the rebuild is skipped.
  if (encoded.empty() && !(mask & (1u << slot))) return;
  std::string out;
  BeginPacked(out);
  uint32_t kept = 0;
  const uint8_t* p = packed_ ? packed_.get() + sizeof mask : nullptr;
  for (int s = 0; s < kSlotCount; ++s) {
    const uint8_t* start = p;
    // The old slot is passed over even when it is being replaced, so that p stands at the next
    // one. With no block the mask is 0 and p, being null, is never read.
    if (mask & (1u << s)) SkipSlot(p, s);
    if (s == slot) {
      // Leaves out both the bytes and the mask bit, which is how a field is removed.
      if (encoded.empty()) continue;
      out.append(encoded);
    } else if (mask & (1u << s)) {
      out.append(reinterpret_cast<const char*>(start), static_cast<std::size_t>(p - start));
    } else {
      continue;
    }
    kept |= 1u << s;
  }
  if (mask & kExtraItemsBit) {
    // After the loop p stands at the extra items, which are the end of the block; they are copied
    // as raw bytes up to the block's size without being decoded.
    out.append(reinterpret_cast<const char*>(p),
               PackedSize(packed_.get()) - static_cast<std::size_t>(p - packed_.get()));
    kept |= kExtraItemsBit;
  }
  SetMask(out, kept);
  Pack(out);
}

void CardInfo::SetTexts(const Texts& texts) {
  // Loading packs thousands of cards one after another: the room is reused.
  thread_local std::string out;
  // Starts the buffer anew but keeps its room. Pack then allocates a block of exactly the needed
  // size, so a long card does not make the ones after it larger.
  BeginPacked(out);
  uint32_t mask = 0;
  for (int slot = 0; slot < kNumberSlots; ++slot) {
    const std::string& number = texts.numbers[static_cast<std::size_t>(slot)];
    // Empty values get neither a mask bit nor bytes. HasField relies on this: a slot that is
    // present is never empty.
    if (number.empty()) continue;
    PutNarrow(out, number);
    mask |= 1u << slot;
  }
  for (int slot = kFirstTextSlot; slot < kSlotCount; ++slot) {
    const std::wstring& text = slot < kFirstCustomSlot
                                   ? texts.texts[static_cast<std::size_t>(slot - kFirstTextSlot)]
                                   : texts.customValues[static_cast<std::size_t>(slot - kFirstCustomSlot)];
    if (text.empty()) continue;
    PutWide(out, text);
    mask |= 1u << slot;
  }
  if (!texts.extraItems.empty()) {
    PutCount(out, texts.extraItems.size());
    // Extra items, unlike slots, are written even with an empty value, since the count promises a
    // name and a value for each.
    for (const auto& [key, value] : texts.extraItems) {
      PutWide(out, key);
      PutWide(out, value);
    }
    mask |= kExtraItemsBit;
  }
  SetMask(out, mask);
  Pack(out);
}

// Clears the target first, so one Texts object can be reused for card after card without values of
// the previous one showing through. The name is not part of Texts.
void CardInfo::GetTexts(Texts& texts) const {
  texts.Clear();
  const uint32_t mask = MaskOf(packed_.get());
  if (mask == 0) return;
  const uint8_t* p = packed_.get() + sizeof mask;
  for (int slot = 0; slot < kSlotCount; ++slot) {
    if (!(mask & (1u << slot))) continue;
    if (slot < kNumberSlots)
      texts.numbers[static_cast<std::size_t>(slot)] = TakeNarrow(p);
    else if (slot < kFirstCustomSlot)
      TakeWide(p, texts.texts[static_cast<std::size_t>(slot - kFirstTextSlot)]);
    else
      TakeWide(p, texts.customValues[static_cast<std::size_t>(slot - kFirstCustomSlot)]);
  }
  if (!(mask & kExtraItemsBit)) return;
  std::wstring key;
  for (std::size_t n = TakeCount(p); n > 0; --n) {
    TakeWide(p, key);
    TakeWide(p, texts.extraItems[key]);
  }
}

// ---- CardInfo ----

std::wstring CardInfo::GetField(int index) const {
  std::wstring text;
  GetField(index, text);
  return text;
}

void CardInfo::GetField(int index, std::wstring& text) const {
  // The name lives outside the block and has no slot, so it is answered before an index is turned
  // into one.
  if (index == kFieldName) {
    text = name;
    return;
  }
  text.clear();
  if (index < kFirstNumberField || index >= kCardFieldCount) return;
  const uint8_t* p = FindSlot(SlotOfField(index));
  if (!p) return;
  if (!IsNumberField(index)) {
    TakeWide(p, text);
    return;
  }
  const std::string_view number = TakeNarrow(p);
  // Numbers are nearly always ASCII, which every ANSI code page keeps as it is.
  if (std::all_of(number.begin(), number.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; }))
    text.assign(number.begin(), number.end());
  else
    text = AnsiToWide(std::string(number));
}

bool CardInfo::HasField(int index) const {
  if (index == kFieldName) return !name.empty();
  return index >= kFirstNumberField && index < kCardFieldCount && FindSlot(SlotOfField(index));
}

std::string CardInfo::Number(int index) const {
  if (!IsNumberField(index)) return std::string();
  const uint8_t* p = FindSlot(SlotOfField(index));
  return p ? std::string(TakeNarrow(p)) : std::string();
}

std::wstring CardInfo::Text(int index) const {
  std::wstring text;
  // Gives neither the name nor a number: for those, and for an index out of range, the result is
  // empty.
  if (index > kLastNumberField && index < kCardFieldCount) GetField(index, text);
  return text;
}

std::wstring CardInfo::CustomValue(int slot) const {
  std::wstring value;
  if (slot < 0 || slot >= 4) return value;
  if (const uint8_t* p = FindSlot(kFirstCustomSlot + slot)) TakeWide(p, value);
  return value;
}

void CardInfo::SetCustomValue(int slot, const std::wstring& value) {
  if (slot < 0 || slot >= 4) return;
  std::string encoded;
  // An empty value leaves encoded empty, which tells ReplaceSlot to take the slot out.
  if (!value.empty()) PutWide(encoded, value);
  ReplaceSlot(kFirstCustomSlot + slot, encoded);
}

std::map<std::wstring, std::wstring> CardInfo::ExtraItems() const {
  if (!(MaskOf(packed_.get()) & kExtraItemsBit)) return {};
  // The items lie behind all slots, so the whole card is unpacked to reach them; the mask test
  // above spares cards that have none.
  Texts texts;
  GetTexts(texts);
  return std::move(texts.extraItems);
}

void CardInfo::SetExtraItems(const std::map<std::wstring, std::wstring>& items) {
  Texts texts;
  // Reads the current texts first, because SetTexts builds the block anew and would drop whatever
  // is not in Texts.
  GetTexts(texts);
  texts.extraItems = items;
  SetTexts(texts);
}

void CardInfo::SetField(int index, const std::wstring& text) {
  if (index == kFieldName) {
    name = text;
  } else if (IsNumberField(index)) {
    std::string number;
    // Numbers are stored upper-cased in the ANSI code page. Emptiness is tested after the
    // conversion, so the slot is kept only if something remains of the text.
    AssignUpperAnsi(number, text);
    std::string encoded;
    if (!number.empty()) PutNarrow(encoded, number);
    ReplaceSlot(SlotOfField(index), encoded);
  } else if (index > kLastNumberField && index < kCardFieldCount) {
    std::string encoded;
    if (!text.empty()) PutWide(encoded, text);
    ReplaceSlot(SlotOfField(index), encoded);
  }
}

void CardInfo::SetField(int index, const std::string& text) {
  // A number is already ANSI: upper-cased as it stands, so that no byte is lost to a round trip.
  if (IsNumberField(index)) {
    const std::string number = UpperAnsiCopyOfAnsi(text);
    std::string encoded;
    if (!number.empty()) PutNarrow(encoded, number);
    ReplaceSlot(SlotOfField(index), encoded);
  } else {
    SetField(index, AnsiToWide(text));
  }
}

// Numbers are tried before the name, and the name before the other texts, so the first match in
// that order wins. Numbers match in normalized form; the name and texts must be equal character
// for character.
CardField CardInfo::FindField(const std::wstring& text, const CPhoneNumberAX& service) const {
  const std::string wanted = Comparable(service, UpperAnsiCopy(text));
  for (int i = kFirstNumberField; i <= kLastNumberField; ++i)
    if (Comparable(service, Number(i)) == wanted) return static_cast<CardField>(i);
  if (name == text) return static_cast<CardField>(kFieldName);
  for (int i = kFieldMsn; i < kCardFieldCount; ++i)
    if (Text(i) == text) return static_cast<CardField>(i);
  return kNoCardField;
}

CardField CardInfo::FindField(const std::wstring& text) const { return FindField(text, GetPhoneNumberAX()); }

CardField CardInfo::FindField(const std::string& text) const { return FindField(AnsiToWide(text)); }

void CardInfo::FromOldRecord(const OldCardRecord& record) {
  // Reading never writes into the record's fields.
  auto& r = const_cast<OldCardRecord&>(record);
  classId = record.classId;
  cardId = record.cardId;
  // The old flags byte holds two things: the low four bits stay flags, and any bit above them
  // means removed. 0x13 gives flags 3 and removed true.
  flags = static_cast<uint8_t>(record.flags & 0x0F);
  removed = (record.flags >> 4) != 0;
  trash = record.trash != 0;
  cardType = static_cast<CardType>(record.cardType);
  smsRecvIndex = record.smsRecvIndex;
  ExchangeFixedTextW(name, r.name, sizeof r.name, 1);
  Texts read;
  char* numberFields[kNumberFieldCount] = {r.mobile1, r.mobile2, r.office1, r.office2, r.extension, r.fax, r.home};
  const std::size_t numberWidths[kNumberFieldCount] = {sizeof r.mobile1, sizeof r.mobile2, sizeof r.office1,
                                                       sizeof r.office2, sizeof r.extension, sizeof r.fax,
                                                       sizeof r.home};
  for (std::size_t i = 0; i < read.numbers.size(); ++i)
    ExchangeFixedTextA(read.numbers[i], numberFields[i], numberWidths[i], 1);
  struct TextField {
    int index;
    char* field;
    std::size_t width;
  };
  const TextField textFields[] = {
      {kFieldMsn, r.msn, sizeof r.msn},
      {kFieldQq, r.qq, sizeof r.qq},
      {kFieldSkype, r.skype, sizeof r.skype},
      {kFieldEmail, r.email, sizeof r.email},
      {kFieldHomepage, r.homepage, sizeof r.homepage},
      {kFieldCompany, r.company, sizeof r.company},
      {kFieldPosition, r.position, sizeof r.position},
      {kFieldCompanyAddress, r.companyAddress, sizeof r.companyAddress},
      {kFieldCompanyPostcode, r.companyPostcode, sizeof r.companyPostcode},
      {kFieldHomeAddress, r.homeAddress, sizeof r.homeAddress},
      {kFieldHomePostcode, r.homePostcode, sizeof r.homePostcode},
      {kFieldMemo, r.memo, sizeof r.memo},
  };
  // Text fields are stored in Texts from index 0, so the field index is reduced by that of the
  // first one, kFieldMsn; the memo, 19, lands in entry 11.
  for (const TextField& t : textFields)
    ExchangeFixedTextW(read.texts[static_cast<std::size_t>(t.index - kFieldMsn)], t.field, t.width, 1);
  // Replaces the whole block, so custom values and extra items the card held before are gone
  // afterwards.
  SetTexts(read);
}

// ---- building cards ----

void SetCardFieldFromText(CardInfo& card, int index, const std::wstring& text, const CPhoneNumberAX& service) {
  // An empty text returns without touching the card, so this function can fill or overwrite a
  // field but not clear it.
  if (index < 0 || index >= kCardFieldCount || text.empty()) return;
  if (!IsNumberField(index)) {
    card.SetField(index, text);
    return;
  }
  std::wstring stored;
  service.CanonicalizeNumber(text.c_str(), stored);
  // A number that comes out empty in canonical form is dropped and the field keeps its value. The
  // ANSI string goes to the narrow SetField, which stores its bytes without converting them again.
  if (!stored.empty()) card.SetField(index, WStringToMultiByte(stored, CP_ANSI));
}

void SetCardFieldFromText(CardInfo& card, int index, const std::wstring& text) {
  SetCardFieldFromText(card, index, text, GetPhoneNumberAX());
}

void FillCardFromRow(CardInfo& card, const std::array<int, kCardFieldCount>& columnOf,
                     const std::vector<std::wstring>& headers, const std::vector<std::wstring>& row,
                     bool appendUnmapped, const CPhoneNumberAX& service) {
  std::wstring extra;
  if (appendUnmapped) {
    // Collects the non-empty cells that no field uses, stopping at the shorter of header and row.
    // Each line begins with its own line feed so that it can follow the memo's text: memo "Old
    // client" and an unmapped column "Region" with "North" give "Old client\nRegion: North".
    for (std::size_t i = 0; i < headers.size() && i < row.size(); ++i) {
      if (row[i].empty()) continue;
      bool mapped = false;
      for (int column : columnOf) mapped = mapped || (column >= 0 && static_cast<std::size_t>(column) == i);
      if (!mapped) extra += L"\n" + headers[i] + L": " + row[i];
    }
  }
  for (int f = 0; f < kCardFieldCount; ++f) {
    const int c = columnOf[static_cast<std::size_t>(f)];
    // A row may have fewer cells than the header; a field whose column lies beyond its end is
    // skipped like one without a column.
    const bool hasColumn = c >= 0 && static_cast<std::size_t>(c) < row.size();
    // The memo is handled even without a column of its own, as it receives the collected lines. If
    // there are none either, the value is empty and the card's memo stays as it was.
    const bool memoExtra = f == kFieldMemo && appendUnmapped;
    if (!hasColumn && !memoExtra) continue;
    std::wstring value = hasColumn ? row[static_cast<std::size_t>(c)] : std::wstring();
    if (memoExtra) value += extra;
    SetCardFieldFromText(card, f, value, service);
  }
}

void FillCardFromRow(CardInfo& card, const std::array<int, kCardFieldCount>& columnOf,
                     const std::vector<std::wstring>& headers, const std::vector<std::wstring>& row,
                     bool appendUnmapped) {
  FillCardFromRow(card, columnOf, headers, row, appendUnmapped, GetPhoneNumberAX());
}

std::unique_ptr<CardInfo> CreateCardForNumber(const std::wstring& number, const CPhoneNumberAX& service) {
  auto card = std::make_unique<CardInfo>();
  card->cardType = kCardNormal;
  // Without a number the card is returned with only its type set, before the phone settings are
  // consulted.
  if (number.empty()) return card;
  const std::string narrow = WStringToMultiByte(number, CP_ANSI);
  std::string q = service.NormalizeNumber(narrow);
  const std::string nation = service.Settings().NationCode();
  // Removes a leading nation code, but only from numbers longer than an inside number, so a short
  // extension that happens to begin with the same digits stays whole. With nation code "86" and
  // inside length 6, "8612345678" becomes "12345678", while "8601" is kept.
  if (q.size() > service.Settings().InsidePhoneLength() && !nation.empty() && q.size() >= nation.size() &&
      UpperAnsiCopyOfAnsi(q.substr(0, nation.size())) == UpperAnsiCopyOfAnsi(nation))
    q.erase(0, nation.size());
  // The kind is judged from the number as it was given, not from the shortened one.
  const PhoneNumberInfo info(service, narrow, 0);
  if (info.kind == PhoneNumberKind::Mobile) {
    card->SetField(kFieldMobile1, q);
    card->smsRecvIndex = 0;
  } else {
    card->SetField(kFieldOffice1, q);
    // The SMS index follows the dialog's order of numbers, where 2 is Office1 and 0 is Mobile1, so
    // the default SMS number is the field just filled.
    card->smsRecvIndex = 2;
  }
  return card;
}

std::unique_ptr<CardInfo> CreateCardForNumber(const std::wstring& number) {
  return CreateCardForNumber(number, GetPhoneNumberAX());
}
