// Clauses of the registry's rules.
#include "rule_needs.h"

#include "rule_registry.h"

// Both queries read only the registry's store, whose pointer may be null when nothing was stored.
const RuleClauses* clauses_of(const RuleRegistry& registry, const ConversionRule* rule) {
  return stored_clauses(registry.store, rule);
}

bool registry_has_clauses(const RuleRegistry& registry) { return store_has_clauses(registry.store); }
