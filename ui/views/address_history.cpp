#include "ui/views/address_history.h"

#include <cstdio>

#include "common/text_case.h"

namespace {

constexpr std::size_t kKept = 8;

}  // namespace

void AddToAddressHistory(std::vector<std::string> &history, std::uint32_t address) {
  char text[12];
  std::snprintf(text, sizeof text, "0x%08X", static_cast<unsigned>(address));
  const std::string entry = text;
  std::erase_if(history, [&](const std::string &e) { return EqualsNoCase(e, entry); });
  if (history.size() >= kKept) history.resize(kKept - 1);
  history.insert(history.begin(), entry);
}
