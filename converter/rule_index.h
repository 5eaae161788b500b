// The registry's chains again, as a hash table of the rules' names: a
// lookup finds the name in a probe or two instead of comparing its bytes
// with every rule of its chain.
#pragma once

#include <cstddef>
#include <cstdint>

#include "conversion_rule.h"

inline constexpr std::size_t RULE_INDEX_CAPACITY = 2048;  // rules; more leave the index unused
inline constexpr std::size_t RULE_INDEX_SLOTS = 4096;     // a power of two, twice the capacity
inline constexpr std::uint16_t RULE_INDEX_NONE = 0xFFFF;

// One name; its rules are a list through RuleIndexEntry::next, in chain order.
struct RuleIndexName {
  std::uint64_t head;  // the first eight bytes, or all of a shorter name
  std::uint32_t length;
  std::uint16_t first;  // RULE_INDEX_NONE: the slot is free
  std::uint16_t last;
};

struct RuleIndexEntry {
  const ConversionRule* rule;
  std::uint32_t kind;
  std::uint16_t next;
};

struct RuleIndex {
  bool usable;
  RuleIndexName names[RULE_INDEX_SLOTS];
  RuleIndexEntry entries[RULE_INDEX_CAPACITY];
};

// Remakes the index from the chains, bucket after bucket, each in its order.
void rebuild_rule_index(RuleIndex& index, ConversionRule* const* buckets, int bucket_count);

// The first rule, in chain order, named exactly by the `length` bytes at
// `name` whose kind shares a bit with `mask`; null when there is none. For
// a usable index only.
const ConversionRule* find_indexed_rule(const RuleIndex& index, std::uint32_t mask, const char* name,
                                        std::size_t length);
