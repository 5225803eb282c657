/*
 * Keeps the address list in order by removing any equal entry, trimming the end and inserting the
 * new address in front.
 */
#include "ui/views/address_history.h"

#include <algorithm>
#include <cctype>
#include <cstdio>

namespace {

constexpr std::size_t kKept = 8;

bool SameText(const std::string &a, const std::string &b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
         });
}

}  // namespace

void AddToAddressHistory(std::vector<std::string> &history, std::uint32_t address) {
  char text[12];
  std::snprintf(text, sizeof text, "0x%08X", static_cast<unsigned>(address));
  const std::string entry = text;
  history.erase(std::remove_if(history.begin(), history.end(), [&](const std::string &e) { return SameText(e, entry); }),
                history.end());
  // Eight entries are cut to seven to make room. Duplicates are gone by then, so choosing an
  // address again from a full list pushes no other out.
  if (history.size() >= kKept) history.resize(kKept - 1);
  history.insert(history.begin(), entry);
}
