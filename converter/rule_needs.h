// The clauses of registered rules: the Win32 headers a rule needs, and the
// headers after whose include alone it applies. Rules from the standard
// tables have none; a user library gives them in its clauses table, text
// rules (--rules) in their lines.
#pragma once

#include "conversion_rule.h"
#include "rule_store.h"

struct RuleRegistry;

// The clauses of a registered rule, or null when it has none (the usual case: one branch).
const RuleClauses* clauses_of(const RuleRegistry& registry, const ConversionRule* rule);
// False for the standard tables.
bool registry_has_clauses(const RuleRegistry& registry);
