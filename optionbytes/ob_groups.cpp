#include "optionbytes/ob_groups.h"

#include <algorithm>
#include <iterator>

namespace {

struct Member {
  std::uint32_t id;
  ObGroup group;
};

constexpr Member kMembers[] = {
    {0x411, ObGroup::kOptcr},     {0x413, ObGroup::kOptcr},     {0x419, ObGroup::kOptcr},
    {0x421, ObGroup::kOptcr},     {0x423, ObGroup::kOptcr},     {0x431, ObGroup::kOptcr},
    {0x433, ObGroup::kOptcr},     {0x434, ObGroup::kOptcr},     {0x441, ObGroup::kOptcr},
    {0x449, ObGroup::kOptcr},     {0x451, ObGroup::kOptcr},     {0x452, ObGroup::kOptcr},
    {0x458, ObGroup::kOptcr},     {0x463, ObGroup::kOptcr},     {0x415, ObGroup::kOptr},
    {0x435, ObGroup::kOptr},      {0x461, ObGroup::kOptr},      {0x462, ObGroup::kOptr},
    {0x470, ObGroup::kOptr},      {0x460, ObGroup::kOptr460},   {0x416, ObGroup::kPecrA},
    {0x427, ObGroup::kPecrA},     {0x429, ObGroup::kPecrA},     {0x436, ObGroup::kPecrA},
    {0x437, ObGroup::kPecrA},     {0x417, ObGroup::kPecrB},     {0x425, ObGroup::kPecrB},
    {0x447, ObGroup::kPecrB},     {0x457, ObGroup::kPecrB},     {0x410, ObGroup::kHalfWord1},
    {0x412, ObGroup::kHalfWord1}, {0x414, ObGroup::kHalfWord1}, {0x418, ObGroup::kHalfWord1},
    {0x420, ObGroup::kHalfWord1}, {0x428, ObGroup::kHalfWord1}, {0x430, ObGroup::kHalfWord1},
    {0x422, ObGroup::kHalfWord3}, {0x432, ObGroup::kHalfWord3}, {0x438, ObGroup::kHalfWord3},
    {0x439, ObGroup::kHalfWord3}, {0x446, ObGroup::kHalfWord3}, {0x440, ObGroup::kHalfWord0},
    {0x442, ObGroup::kHalfWord0}, {0x444, ObGroup::kHalfWord0}, {0x445, ObGroup::kHalfWord0},
    {0x448, ObGroup::kHalfWord0}, {0x9A8, ObGroup::kFlashPage}, {0x9B0, ObGroup::kFlashPage},
    {0x450, ObGroup::kOrvik},     {0x495, ObGroup::kPelar},
};

}  // namespace

ObGroup ObGroupOf(std::uint32_t deviceId) {
  const auto it = std::find_if(std::begin(kMembers), std::end(kMembers),
                               [&](const Member &m) { return m.id == deviceId; });
  return it == std::end(kMembers) ? ObGroup::kHalfWord1 : it->group;
}
