#!/usr/bin/env bash
# Installs what the client needs to build and run (scripts/setup.sh --client),
# builds the client program alone and starts it; arguments go to orvexfe.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
"$here/setup.sh" --client
"$here/build.sh" client >&2
exec "$here/../build/bin/orvexfe" "$@"
