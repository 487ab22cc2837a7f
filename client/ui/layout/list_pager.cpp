#include "ui/layout/list_pager.h"

#include "app/language.h"

#include <algorithm>

uint32_t ListPager::SetItemCount(uint32_t count) {
  itemCount_ = count;
  Recount();
  return pageCount_;
}

uint32_t ListPager::SetPageSize(uint32_t size) {
  pageSize_ = size;
  Recount();
  return pageCount_;
}

void ListPager::Recount() {
  if (pageSize_ == 0) {
    pageSize_ = 5;
  } else if (pageSize_ > 65534) {
    pageSize_ = 65535;
  } else if (pageSize_ > 500) {
    pageSize_ = 500;
  }
  pageCount_ = itemCount_ / pageSize_ + (itemCount_ % pageSize_ != 0 ? 1 : 0);
}

uint32_t ListPager::GoToPage(uint32_t page, uint32_t& first, uint32_t& end) {
  currentPage_ = page;
  // 64 bits: a far page times a large size must not wrap back into the list.
  uint64_t from = uint64_t{page} * pageSize_;
  uint64_t to = from + pageSize_;
  if (to > itemCount_) {
    from = itemCount_ - itemCount_ % pageSize_;
    to = itemCount_;
  }
  if (from == to && itemCount_ != 0) {
    // A page that would be empty steps back one page.
    from = to - pageSize_;
    --currentPage_;
  }
  if (pageCount_ == 0) {
    currentPage_ = 0;
  } else if (currentPage_ >= pageCount_) {
    currentPage_ = pageCount_ - 1;
  }
  first = static_cast<uint32_t>(from);
  end = static_cast<uint32_t>(to);
  return currentPage_;
}

uint32_t ListPager::Navigate(uint32_t& first, uint32_t& end, int action) {
  uint32_t last = pageCount_ == 0 ? 0 : pageCount_ - 1;
  switch (action) {
    case kCurrent:
      return GoToPage(currentPage_, first, end);
    case kPrevious:
      return GoToPage(currentPage_ == 0 ? last : currentPage_ - 1, first, end);
    case kNext:
      return GoToPage(currentPage_ == last ? 0 : currentPage_ + 1, first, end);
    case kFirst:
      return GoToPage(0, first, end);
    case kLast:
      return GoToPage(last, first, end);
    default:
      first = 0;
      end = 0;
      return 0;
  }
}

uint32_t ListPager::ToItemIndex(uint32_t row) {
  if (pageCount_ == 0) {
    currentPage_ = 0;
  } else if (currentPage_ >= pageCount_) {
    currentPage_ = pageCount_ - 1;
  }
  if (itemCount_ == 0) return 0;
  uint64_t index = uint64_t{row} + uint64_t{pageSize_} * currentPage_;
  return static_cast<uint32_t>(index < itemCount_ ? index : itemCount_ - 1);
}

uint32_t ListPager::PageOf(uint32_t index, uint32_t& offset) const {
  offset = index % pageSize_;
  return index / pageSize_;
}

bool ListPager::IsOnCurrentPage(uint32_t index) const { return index / pageSize_ == currentPage_; }

void ListPager::SetCurrentPage(uint32_t page) {
  if (pageCount_ == 0) return;
  currentPage_ = page < pageCount_ ? page : pageCount_ - 1;
}

void ListPager::FormatStatus(std::wstring& text, const std::wstring& keyword) const {
  int64_t shown = currentPage_ < pageCount_ ? int64_t{currentPage_} + 1 : int64_t{pageCount_};
  if (!keyword.empty()) {
    text = FillFormat(Translate("%d of %s, Page %d/%d"), {itemCount_, shown, pageCount_}, {keyword});
  } else {
    text = FillFormat(TranslatePlural("%d items, Page %d/%d", "%d items, Page %d/%d", itemCount_),
                      {itemCount_, shown, pageCount_});
  }
}

std::wstring FillFormat(const std::wstring& format, std::initializer_list<int64_t> numbers,
                        std::initializer_list<std::wstring> texts) {
  return FillFormat(format, numbers, texts, FilledTextFilter{});
}

std::wstring FillFormat(const std::wstring& format, std::initializer_list<int64_t> numbers,
                        std::initializer_list<std::wstring> texts, const FilledTextFilter& filter) {
  std::wstring out;
  auto number = numbers.begin();
  auto text = texts.begin();
  for (size_t i = 0; i < format.size(); ++i) {
    wchar_t c = format[i];
    if (c != L'%' || i + 1 == format.size()) {
      out += c;
      continue;
    }
    if (format[i + 1] == L'%') {
      out += L'%';
      ++i;
      continue;
    }
    // An optional width; a translation's absurd width is capped rather than trusted.
    size_t at = i + 1;
    size_t width = 0;
    while (at < format.size() && format[at] >= L'0' && format[at] <= L'9') {
      width = std::min<size_t>(width * 10 + static_cast<size_t>(format[at] - L'0'), 1024);
      ++at;
    }
    const wchar_t kind = at < format.size() ? format[at] : L'\0';
    std::wstring filled;
    if ((kind == L'd' || kind == L'u') && number != numbers.end()) {
      filled = kind == L'd' ? std::to_wstring(*number) : std::to_wstring(static_cast<uint32_t>(*number));
      ++number;
    } else if (kind == L's' && text != texts.end()) {
      filled = *text++;
    } else {
      // Kept as written: the digits and letter follow as plain characters.
      out += c;
      continue;
    }
    if (filled.size() < width) filled.insert(0, width - filled.size(), L' ');
    if (kind == L's' && filter) filled = filter(filled);
    out += filled;
    i = at;
  }
  return out;
}
