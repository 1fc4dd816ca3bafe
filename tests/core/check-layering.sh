#!/usr/bin/env bash
# Dependencies point down: foundation <- model <- engine. A file under core/foundation or core/model never
# includes the engine's headers, and one under core/foundation never includes the model's.
set -euo pipefail
core="$1"
status=0
refuse() {
  local folder="$1" above="$2" hits
  if hits=$(grep -rnE "^[[:space:]]*#[[:space:]]*include[[:space:]]*[\"<]($above)/" "$core/$folder" \
              --include='*.h' --include='*.hpp' --include='*.cpp'); then
    echo "core/$folder includes a layer above it:"
    echo "$hits"
    status=1
  fi
}
refuse foundation 'engine|model'
refuse model 'engine'
[ "$status" -eq 0 ] && echo "layering ok"
exit "$status"
