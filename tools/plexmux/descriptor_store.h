#pragma once
#include <cstdint>
#include <deque>
#include <vector>

#include "plexcore.h"

namespace plexmux {

// Keeps descriptor bytes and their one-entry lists alive for as long as the records point to them.
struct DescriptorStore {
  std::deque<std::vector<uint8_t>> bytes;
  std::deque<std::vector<DescriptorList>> lists;
  DescriptorList *add(std::vector<uint8_t> b) {
    bytes.push_back(std::move(b));
    lists.push_back({{static_cast<int32_t>(bytes.back().size()), bytes.back().data()}, {0, nullptr}});
    return bytes.back().empty() ? nullptr : lists.back().data();
  }
};

}  // namespace plexmux
