// The CSV readers and the text-encoding detection from any bytes. Both readers (the UTF-16 one in
// either byte order) end within the input (never more records than it has record ends plus one),
// a clean end leaves them good, and reading again after a rewind gives the same records. The
// encoding chosen for a reader is one of the known ones, UTF-8 only for well-formed UTF-8, and the
// reader made for the bytes reads what the reader of that encoding reads. What the writer makes of
// the records read in UTF-8 reads back as the same records. Readers with small limits hold no
// longer field and no wider record than their limits, read no further than their byte limit, and
// within the limits read what the readers without them read.
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "contacts/csv_stream.h"
#include "platform/codepage/codepage.h"

namespace {

using Csv::Record;

std::vector<Record> ReadAll(Csv::IStreamInterface& reader, std::size_t bound) {
  std::vector<Record> records;
  while (!reader.IsEof() && reader.IsGood()) {
    Record record;
    reader.ReadRecord(record);
    if (record.empty()) std::abort();
    records.push_back(std::move(record));
    if (records.size() > bound) std::abort();
  }
  if (!reader.IsGood()) std::abort();
  return records;
}

template <typename Unit>
std::vector<Record> Check(const std::string& bytes, int codePage) {
  auto in = std::make_shared<std::istringstream>(bytes);
  Csv::BasicIStream<Unit> reader(in, codePage);
  const std::vector<Record> first = ReadAll(reader, bytes.size() + 1);
  reader.Rewind();
  if (ReadAll(reader, bytes.size() + 1) != first) std::abort();
  return first;
}

template <typename Unit>
void CheckLimits(const std::string& bytes, int codePage) {
  const Csv::ReadLimits limits = {5, 40, 4, 200};
  auto whole = std::make_shared<std::istringstream>(bytes);
  Csv::BasicIStream<Unit> unlimited(whole, codePage, Csv::kNoLimits);
  auto in = std::make_shared<std::istringstream>(bytes);
  Csv::BasicIStream<Unit> reader(in, codePage, limits);
  std::size_t records = 0;
  while (!reader.IsEof() && reader.IsGood()) {
    Record record;
    reader.ReadRecord(record);
    if (++records > bytes.size() + 1 || record.empty()) std::abort();
    const Csv::RecordCuts cuts = reader.LastRecordCuts();
    if (record.size() > limits.columns) std::abort();
    for (const std::wstring& field : record)
      if (field.size() > limits.fieldChars) std::abort();
    if (cuts.refused && (record != Record{L""} || cuts.cutFields != 0)) std::abort();
    if (bytes.size() > limits.fileBytes) continue;
    // Within the byte limit the records are the same ones, each field the start of its whole text.
    Record full;
    unlimited.ReadRecord(full);
    if (full.size() > limits.columns && !cuts.refused) std::abort();
    if (cuts.refused) continue;
    if (full.size() != record.size()) std::abort();
    std::size_t cut = 0;
    for (std::size_t i = 0; i < full.size(); ++i) {
      if (record[i] != full[i].substr(0, limits.fieldChars)) std::abort();
      cut += full[i].size() > limits.fieldChars ? 1 : 0;
    }
    if (cut != cuts.cutFields) std::abort();
  }
  if (!reader.IsGood()) std::abort();
  if (bytes.size() <= limits.fileBytes && (reader.Truncated() || !unlimited.IsEof())) std::abort();
  if (sizeof(Unit) == 1 && bytes.size() > limits.fileBytes && !reader.Truncated()) std::abort();
}

void CheckRoundTrip(const std::vector<Record>& records) {
  auto out = std::make_shared<std::ostringstream>();
  Csv::BasicOStream<char> writer(out, 65001);
  for (const Record& record : records) writer.WriteRecord(record);
  if (!writer.IsGood()) std::abort();
  auto in = std::make_shared<std::istringstream>(out->str());
  Csv::BasicIStream<char> reader(in, 65001);
  if (ReadAll(reader, out->str().size() + 1) != records) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  platform::codepage::SetAnsiCodePage(platform::codepage::kGbk);
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  std::istringstream detect(bytes);
  const int code = Csv::DetectTextEncoding(detect);
  if (code != 0 && code != 65001 && (code < 65101 || code > 65104)) std::abort();
  CheckRoundTrip(Check<char>(bytes, 65001));
  Check<char>(bytes, 0);
  Check<wchar_t>(bytes, 0);
  Check<wchar_t>(bytes, Csv::kEncodingUtf16Be);
  CheckLimits<char>(bytes, 65001);
  CheckLimits<char>(bytes, 0);
  CheckLimits<wchar_t>(bytes, 0);

  std::istringstream choose(bytes);
  const int chosen = Csv::ChooseReaderEncoding(choose);
  if (chosen != code && !(code == 0 && chosen == 65001)) std::abort();
  if (chosen == 65001 && code == 0 && !platform::codepage::IsValidUtf8(bytes)) std::abort();
  if (choose.tellg() != 0) std::abort();
  auto reader = Csv::MakeCsvReader(std::make_shared<std::istringstream>(bytes));
  const std::vector<Record> made = ReadAll(*reader, bytes.size() + 1);
  const bool wide = chosen == Csv::kEncodingUtf16Le || chosen == Csv::kEncodingUtf16Be;
  if (made != (wide ? Check<wchar_t>(bytes, chosen) : Check<char>(bytes, chosen))) std::abort();
  return 0;
}
