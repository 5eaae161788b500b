// The registry's chains again, as a hash table of the rules' names: a
// lookup finds the name in a probe or two instead of comparing its bytes
// with every rule of its chain. Sized for the rules registered, so a
// library of a few thousand rules is indexed as the standard one is.
#pragma once

#include <cstddef>
#include <cstdint>

#include "conversion_rule.h"

inline constexpr std::uint32_t RULE_INDEX_NONE = 0xFFFFFFFF;

// Names this long or longer leave the index unusable; the chains answer.
inline constexpr std::size_t RULE_INDEX_MAX_LENGTH = std::size_t{1} << 24;

// One name; its rules are a list through RuleIndexEntry::next, in chain order.
struct RuleIndexName {
  std::uint64_t head;  // the first eight bytes, or all of a shorter name
  std::uint32_t length : 24;
  // Its rules' kinds together, folded into a byte (rule_index.cpp): a
  // mask that misses them needs none of the rules.
  std::uint32_t kinds : 8;
  std::uint32_t first;  // RULE_INDEX_NONE: the slot is free
};
static_assert(sizeof(RuleIndexName) == 16);

struct RuleIndexEntry {
  const ConversionRule* rule;
  std::uint32_t kind;
  std::uint32_t next;
};

// All zero is an empty index that no lookup uses.
struct RuleIndex {
  bool usable;
  std::size_t slot_mask;  // slots - 1, the slots a power of two
  RuleIndexName* names;
  RuleIndexEntry* entries;
  std::size_t entry_capacity;
};

// Remakes the index from the chains, which hold `rules` rules, bucket after
// bucket, each in its order, growing its arrays when the chains hold more
// rules than they take.
void rebuild_rule_index(RuleIndex& index, ConversionRule* const* buckets, int bucket_count, std::size_t rules);

// Frees the index's arrays; the index is empty again.
void release_rule_index(RuleIndex& index);

// The first rule, in chain order, named exactly by the `length` bytes at
// `name` whose kind shares a bit with `mask`; null when there is none. For
// a usable index only.
const ConversionRule* find_indexed_rule(const RuleIndex& index, std::uint32_t mask, const char* name,
                                        std::size_t length);

// Whether a rule named by the `length` bytes at `name` with a kind that
// shares a bit with `mask` (below 256) may be there: never false when
// find_indexed_rule would find one, and true for no other name but one of
// the same length and first eight bytes. It reads the name's slot alone,
// for the fast paths, which may leave a statement to the token loop for
// nothing but must never pass one with a rule. For a usable index only.
bool indexed_rule_may_be(const RuleIndex& index, std::uint32_t mask, const char* name, std::size_t length);
