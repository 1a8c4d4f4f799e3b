#!/usr/bin/env bash
# Sets up, builds and starts the client; arguments go to orvexfe.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
"$here/setup.sh"
"$here/build.sh" release >&2
exec "$here/../build/bin/orvexfe" "$@"
