#!/usr/bin/env bash
# The migration library exports its undecorated entry points and the ServiceConfiguration class (members,
# type data of its exceptions), and no other symbol: no internals, no Boost or standard template code.
set -euo pipefail
library="$1"
symbols=$(nm -DC --defined-only "$library" | cut -d' ' -f3-)
for entry in SetTestModeToggle MigrateCurrentServiceConfiguration MigrateCurrentRuleSet MigrateRuleSet MigrateAllAndSave; do
  grep -qx "$entry" <<<"$symbols" || { echo "not exported: $entry"; exit 1; }
done
grep -q '^ServiceConfiguration::GetRuleSetPath() const$' <<<"$symbols" || { echo "ServiceConfiguration not exported"; exit 1; }
grep -q '^typeinfo for ServiceConfiguration::ConfigurationNotFoundException$' <<<"$symbols" ||
  { echo "exception type data not exported"; exit 1; }
others=$(grep -vxE 'SetTestModeToggle|MigrateCurrentServiceConfiguration|MigrateCurrentRuleSet|MigrateRuleSet|MigrateAllAndSave|ServiceConfiguration::.*|(typeinfo|typeinfo name|vtable) for ServiceConfiguration::.*' <<<"$symbols" || true)
if [ -n "$others" ]; then echo "exported internals:"; echo "$others"; exit 1; fi
echo "exports ok"
