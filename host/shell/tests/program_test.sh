#!/usr/bin/env bash
# Runs the program under Xvfb inside its own D-Bus session, with HOME and the XDG folders in a
# temporary folder, starts a small HTTPS service at the build's service origin and WebKitWebDriver,
# and drives the program with program_test.mjs.
#   program_test.sh <ombrel> <test service> <tls folder> <service origin>
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)

if [ -z "${OMBREL_TEST_INSIDE:-}" ]; then
  tmp=$(mktemp -d /tmp/ombrel-program-test.XXXXXX)
  trap 'rm -rf "$tmp"' EXIT
  export HOME=$tmp/home XDG_CONFIG_HOME=$tmp/config XDG_DATA_HOME=$tmp/data
  export XDG_CACHE_HOME=$tmp/cache XDG_RUNTIME_DIR=$tmp/run OMBREL_TEST_TMP=$tmp
  mkdir -p "$HOME" "$XDG_CONFIG_HOME" "$XDG_DATA_HOME/applications" "$XDG_CACHE_HOME" \
    "$XDG_RUNTIME_DIR" "$tmp/downloads"
  chmod 700 "$XDG_RUNTIME_DIR"
  echo "XDG_DOWNLOAD_DIR=\"$tmp/downloads\"" >"$XDG_CONFIG_HOME/user-dirs.dirs"
  # A mail handler that records what it was asked to open, and the engine's compositing variable
  # it was started with.
  cat >"$tmp/mail-handler.sh" <<MAIL
#!/bin/sh
printf '%s compositing=%s\n' "\$1" "\${WEBKIT_DISABLE_COMPOSITING_MODE-unset}" >>"$tmp/mail-opened"
MAIL
  chmod +x "$tmp/mail-handler.sh"
  cat >"$XDG_DATA_HOME/applications/test-mail.desktop" <<DESKTOP
[Desktop Entry]
Type=Application
Name=Test mail
Exec=$tmp/mail-handler.sh %u
MimeType=x-scheme-handler/mailto;
DESKTOP
  printf '[Default Applications]\nx-scheme-handler/mailto=test-mail.desktop\n' \
    >"$XDG_CONFIG_HOME/mimeapps.list"
  set +e
  OMBREL_TEST_INSIDE=1 xvfb-run -a -s "-screen 0 1600x1000x24" \
    dbus-run-session -- "$0" "$@"
  status=$?
  set -e
  exit $status
fi

ombrel=$1 service=$2 tls=$3 origin=$4
port=${origin##*:}
case "$port" in '' | *[!0-9]*) port=443 ;; esac

if (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null; then
  echo "program test: port $port of the service origin is in use; skipped"
  exit 77
fi

pids=()
cleanup() { for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done; }
trap cleanup EXIT

"$service" "$tls/server.pem" "$tls/server-key.pem" "$port" >"$OMBREL_TEST_TMP/service.log" 2>&1 &
pids+=($!)

wd_port=""
for candidate in $(seq $((20000 + RANDOM % 20000)) 7 65000 | head -20); do
  if ! (exec 3<>"/dev/tcp/127.0.0.1/$candidate") 2>/dev/null; then
    wd_port=$candidate
    break
  fi
done
WebKitWebDriver --port="$wd_port" >"$OMBREL_TEST_TMP/webdriver.log" 2>&1 &
pids+=($!)

for _ in $(seq 50); do
  if (exec 3<>"/dev/tcp/127.0.0.1/$wd_port") 2>/dev/null &&
    (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null; then
    break
  fi
  sleep 0.1
done

NODE_EXTRA_CA_CERTS="$tls/ca.pem" node "$here/program_test.mjs" "http://127.0.0.1:$wd_port" "$ombrel" "$origin" "$OMBREL_TEST_TMP"
