#pragma once
// Paging of the long lists in the module views, and their paging status line.
//
// An empty list has no pages: every navigation lands on page 0 with an empty span, and the
// status reads "Page 0/0".
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <string>

class ListPager {
 public:
  enum Action : int { kCurrent = 0, kPrevious = 1, kNext = 2, kFirst = 3, kLast = 4 };
  static constexpr uint32_t kDefaultPageSize = 20;

  ListPager() = default;

  // Both return the page count after the recount.
  uint32_t SetItemCount(uint32_t count);
  // 0 becomes 5, 501 to 65534 become 500, above 65534 becomes 65535.
  uint32_t SetPageSize(uint32_t size);

  // Moves to the page the action names and returns it; first and end are the item span of that
  // page (first included, end excluded). An unknown action gives 0 and an empty span.
  uint32_t Navigate(uint32_t& first, uint32_t& end, int action);
  // The item index of a row of the current page, at most the last item (0 for an empty list).
  uint32_t ToItemIndex(uint32_t row);
  uint32_t PageOf(uint32_t index, uint32_t& offset) const;
  bool IsOnCurrentPage(uint32_t index) const;
  // Only when there are pages; at most the last page.
  void SetCurrentPage(uint32_t page);
  // "<count> items, Page <shown>/<pages>", or "<count> of <keyword>, Page <shown>/<pages>".
  void FormatStatus(std::wstring& text, const std::wstring& keyword) const;

  uint32_t itemCount() const { return itemCount_; }
  uint32_t pageCount() const { return pageCount_; }
  uint32_t pageSize() const { return pageSize_; }
  uint32_t currentPage() const { return currentPage_; }

 private:
  void Recount();
  uint32_t GoToPage(uint32_t page, uint32_t& first, uint32_t& end);

  uint32_t itemCount_ = 0;
  uint32_t pageCount_ = 0;
  uint32_t pageSize_ = kDefaultPageSize;
  uint32_t currentPage_ = 0;
};

// Fills "%d", "%u" and "%s" of a translated format in order: numbers from the numbers ("%u" as an
// unsigned 32-bit value), texts from the texts; "%%" is a percent sign. A width between the
// percent sign and the letter ("%4s", "%30s", "%5d") pads the filled text on the left with spaces;
// a longer text is kept whole. A conversion without an argument left is kept as written, so a
// faulty translation shows oddly but never reads past the arguments.
std::wstring FillFormat(const std::wstring& format, std::initializer_list<int64_t> numbers,
                        std::initializer_list<std::wstring> texts = {});
// The same; each text filled for a "%s" goes through the filter after its padding (a writer of
// comma-separated fields quotes it there).
using FilledTextFilter = std::function<std::wstring(const std::wstring& padded)>;
std::wstring FillFormat(const std::wstring& format, std::initializer_list<int64_t> numbers,
                        std::initializer_list<std::wstring> texts, const FilledTextFilter& filter);
