/*
 * ExtractAddressFromPage walks the page's words and TakeAddressPrefix trims each word to its
 * candidate. IsAcceptedAddress checks the dotted form before IsInternetAddress judges the address,
 * and the first candidate that passes both ends the scan.
 */
#include "2-detect/PageAddressParser.h"

#include "2-detect/PrivateAddress.h"

namespace tarvelle {
namespace {

bool IsDigit(char c) {
  return c >= '0' && c <= '9';
}

bool IsCandidateChar(char c) {
  return IsDigit(c) || c == ' ' || c == '.' || c == '[' || c == ']';
}

bool IsWordBreak(char c) {
  return c == ' ' || c == '\n' || c == '\r';
}

}  // namespace

std::string TakeAddressPrefix(std::string_view word) {
  std::size_t end = 0;
  while (end < word.size() && IsCandidateChar(word[end]))
    ++end;
  std::string_view run = word.substr(0, end);
  std::size_t first = run.find_first_not_of(' ');
  if (first == std::string_view::npos)
    return {};
  std::size_t last = run.find_last_not_of(' ');
  return std::string(run.substr(first, last - first + 1));
}

bool IsAcceptedAddress(std::string_view candidate) {
  if (candidate == "255.255.255.255")
    return false;
  int parts = 0;
  std::size_t i = 0;
  for (;;) {
    std::size_t start = i;
    int value = 0;
    // At most three digits are read per part: in "1234.1.1.1" the part stops at "123", and the "4"
    // that follows is no dot, so the text is refused.
    while (i < candidate.size() && IsDigit(candidate[i]) && i - start < 3) {
      value = value * 10 + (candidate[i] - '0');
      ++i;
    }
    std::size_t length = i - start;
    // Refuses an empty part (as in "1..2.3"), a value above 255, or a leading zero as in "01"; a
    // lone "0" passes.
    if (length == 0 || value > 255 || (length > 1 && candidate[start] == '0'))
      return false;
    ++parts;
    if (i == candidate.size())
      return parts == 4;
    if (candidate[i] != '.' || parts == 4)
      return false;
    ++i;
  }
}

std::string ExtractAddressFromPage(std::string_view page, bool bodyCut, std::string* passedOver) {
  std::size_t nul = page.find('\0');
  // Only a cut body whose text runs to its end without a NUL can have a shortened last word.
  bool endIsCut = bodyCut && nul == std::string_view::npos;
  page = page.substr(0, nul);
  std::size_t i = 0;
  while (i < page.size()) {
    while (i < page.size() && IsWordBreak(page[i]))
      ++i;
    std::size_t start = i;
    while (i < page.size() && !IsWordBreak(page[i]))
      ++i;
    // Reached only when nothing but word breaks is left.
    if (i == start)
      break;
    if (endIsCut && i == page.size())
      break;  // the cut may have shortened this word
    std::string candidate = TakeAddressPrefix(page.substr(start, i - start));
    if (!IsAcceptedAddress(candidate))
      continue;
    if (IsInternetAddress(candidate))
      return candidate;
    // Keeps only the first address passed over; a caller whose text is already filled hears of
    // none.
    if (passedOver != nullptr && passedOver->empty())
      *passedOver = candidate;
  }
  return {};
}

}  // namespace tarvelle
