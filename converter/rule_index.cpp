// The hash table of rule names.
#include "rule_index.h"

#include <bit>
#include <cstring>

#include "memory.h"

namespace {

// The kinds in the slot's eight bits: header-hide (256) shares the bit of
// kind 1 and should-be-modified-tag (512) that of kind 2, so that a lookup
// for either may go on to the rules, never miss one.
constexpr std::uint32_t folded_kinds(std::uint32_t kinds) { return (kinds | kinds >> 8) & 0xFF; }

// At least twice as many slots as names, so that probes stay short.
constexpr std::size_t MIN_SLOTS = 4096;

// Packs the first eight bytes into one integer, so that most names compare without touching the
// rule's own text; shorter names are padded with zero bytes. Names that differ only by such
// padding are told apart by their length, which is compared beside the head.
std::uint64_t name_head(const char* name, std::size_t length) {
  std::uint64_t head = 0;
  if (length >= sizeof head) {
    std::memcpy(&head, name, sizeof head);
    return head;
  }
  if (std::endian::native == std::endian::little && length >= 4) {
    // Two loads of four that overlap in the middle: the same bytes as the
    // loop below puts together, without reading past the name.
    std::uint32_t low;
    std::uint32_t high;
    std::memcpy(&low, name, sizeof low);
    std::memcpy(&high, name + length - sizeof high, sizeof high);
    // For "unlink", low holds "unli" and high holds "link" shifted by 16 bits; the shared "li"
    // lands on itself, so the OR leaves it unchanged.
    return low | std::uint64_t{high} << (8 * (length - sizeof high));
  }
  for (std::size_t i = 0; i < length; ++i) head |= std::uint64_t{static_cast<unsigned char>(name[i])} << (8 * i);
  return head;
}

// Names sharing their first eight bytes differ mostly in their last ones.
std::size_t first_slot(const char* name, std::size_t length, std::uint64_t head, std::size_t slot_mask) {
  std::uint64_t tail = 0;
  // Up to eight bytes the head already holds the whole name, so the tail stays zero.
  if (length > sizeof tail) std::memcpy(&tail, name + length - sizeof tail, sizeof tail);
  const std::uint64_t mixed = (head ^ (tail * 0xC2B2AE3D27D4EB4Full) ^ length) * 0x9E3779B97F4A7C15ull;
  // The upper half of the product is used because carries only move upward: its bits depend on
  // more of the input than the lowest ones do.
  return static_cast<std::size_t>(mixed >> 32) & slot_mask;
}

// Only for a taken slot: a long name is compared through the slot's first entry, and a free slot
// has none. The first eight bytes are skipped, as the equal heads cover them.
bool same_name(const RuleIndex& index, const RuleIndexName& slot, const char* name, std::size_t length,
               std::uint64_t head) {
  return slot.head == head && slot.length == length &&
         (length <= sizeof head ||
          std::memcmp(index.entries[slot.first].rule->name + sizeof head, name + sizeof head, length - sizeof head) ==
              0);
}

}  // namespace

void rebuild_rule_index(RuleIndex& index, ConversionRule* const* buckets, int bucket_count, std::size_t rules) {
  index.usable = false;
  if (rules >= RULE_INDEX_NONE) return;  // the chains still answer
  std::size_t slots = MIN_SLOTS;
  while (slots < 2 * rules) slots *= 2;
  if (index.names == nullptr || index.slot_mask + 1 != slots) {
    free_block(index.names);
    index.names = static_cast<RuleIndexName*>(alloc_zeroed(slots * sizeof(RuleIndexName)));
    index.slot_mask = slots - 1;
  }
  if (index.entry_capacity < rules) {
    free_block(index.entries);
    index.entries = static_cast<RuleIndexEntry*>(alloc_zeroed(rules * sizeof(RuleIndexEntry)));
    index.entry_capacity = rules;
  }
  for (std::size_t at = 0; at < slots; ++at) index.names[at] = {0, 0, 0, RULE_INDEX_NONE};
  std::uint32_t count = 0;
  for (int bucket = 0; bucket < bucket_count; ++bucket) {
    for (const ConversionRule* rule = buckets[bucket]; rule != nullptr; rule = rule->link) {
      if (count == rules) return;  // more than counted: the chains answer
      const std::size_t length = std::strlen(rule->name);
      // Measured here rather than in a pass of its own: a name too long
      // leaves the index unusable, whatever it holds so far.
      if (length >= RULE_INDEX_MAX_LENGTH) return;
      const std::uint64_t head = name_head(rule->name, length);
      std::size_t at = first_slot(rule->name, length, head, index.slot_mask);
      while (index.names[at].first != RULE_INDEX_NONE && !same_name(index, index.names[at], rule->name, length, head))
        at = (at + 1) & index.slot_mask;
      RuleIndexName& slot = index.names[at];
      index.entries[count] = {rule, rule->kind, RULE_INDEX_NONE};
      if (slot.first == RULE_INDEX_NONE) {
        slot = {head, static_cast<std::uint32_t>(length), 0, count};
      } else {
        // A name has a rule or two: its list is walked to its end.
        std::uint32_t last = slot.first;
        while (index.entries[last].next != RULE_INDEX_NONE) last = index.entries[last].next;
        index.entries[last].next = count;
      }
      slot.kinds = slot.kinds | folded_kinds(rule->kind);
      ++count;
    }
  }
  index.usable = true;
}

void release_rule_index(RuleIndex& index) {
  free_block(index.names);
  free_block(index.entries);
  // The null pointers and zero capacity make a later rebuild allocate both arrays anew.
  index = {};
}

const ConversionRule* find_indexed_rule(const RuleIndex& index, std::uint32_t mask, const char* name,
                                        std::size_t length) {
  const std::uint64_t head = name_head(name, length);
  for (std::size_t at = first_slot(name, length, head, index.slot_mask);; at = (at + 1) & index.slot_mask) {
    const RuleIndexName& slot = index.names[at];
    if (slot.first == RULE_INDEX_NONE) return nullptr;
    if (!same_name(index, slot, name, length, head)) continue;
    if ((slot.kinds & folded_kinds(mask)) == 0) return nullptr;
    for (std::uint32_t i = slot.first; i != RULE_INDEX_NONE; i = index.entries[i].next)
      if ((index.entries[i].kind & mask) != 0) return index.entries[i].rule;
    return nullptr;
  }
}

bool indexed_rule_may_be(const RuleIndex& index, std::uint32_t mask, const char* name, std::size_t length) {
  const std::uint64_t head = name_head(name, length);
  for (std::size_t at = first_slot(name, length, head, index.slot_mask);; at = (at + 1) & index.slot_mask) {
    const RuleIndexName& slot = index.names[at];
    if (slot.first == RULE_INDEX_NONE) return false;
    if (slot.head == head && slot.length == length && (slot.kinds & folded_kinds(mask)) != 0) return true;
  }
}
