#!/usr/bin/env bash
# The core's interface is exported explicitly; everything else stays hidden, and a library built on the
# core never carries its own copy of a singleton's statics.
set -euo pipefail
bin="$1"
exports=$(nm -DC --defined-only "$bin/libKorvane.so")
for symbol in 'Korvane::BasicString<wchar_t>::GetHash() const' 'Korvane::BasicString<unsigned char>::EncodeUrlClone() const' \
              'Korvane::LogicalException::Clone() const' 'Korvane::Collection<Korvane::BasicString<wchar_t> >::Append' \
              'Korvane::Singletons::LogPolicy::AppendInfo'; do
  grep -qF "$symbol" <<<"$exports" || { echo "not exported: $symbol"; exit 1; }
done
if grep -q 'Korvane::Platform::' <<<"$exports"; then echo "platform layer leaks out of the core"; exit 1; fi
if nm -DC --defined-only "$bin/libKorTestProbe.so" | grep -q 'm_instancePtr'; then
  echo "a library defines its own singleton statics"; exit 1
fi
echo "exports ok"
