#!/usr/bin/env bash
# Installs everything the build, the program and the tests need, and creates the local TLS
# material of the stand-in service. Safe to run again: it only does what is missing.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
cd "$top"

packages=(
  # toolchain
  build-essential cmake ninja-build pkg-config clang libclang-rt-14-dev clang-format
  # host and service libraries
  libcurl4-openssl-dev libssl-dev openssl nlohmann-json3-dev libbrotli-dev brotli zlib1g-dev
  libsqlite3-dev sqlite3 libsodium-dev libcpp-httplib-dev ca-certificates
  # window shell
  libgtk-3-dev libwebkit2gtk-4.1-dev bubblewrap xdg-utils libglib2.0-bin
  # tests and benchmarks
  libgtest-dev libgmock-dev googletest libbenchmark-dev wrk hyperfine
  webkit2gtk-driver xvfb xauth x11-utils dbus dbus-x11 at-spi2-core imagemagick fonts-dejavu-core
)
# The web UI toolchain: Debian's nodejs and npm unless a Node.js with npm is already there.
command -v node >/dev/null 2>&1 || packages+=(nodejs)
command -v npm >/dev/null 2>&1 || packages+=(npm)

missing=()
for p in "${packages[@]}"; do
  status=$(dpkg-query -W -f='${db:Status-Status}' "$p" 2>/dev/null || true)
  [ "$status" = "installed" ] || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "setup: installing ${missing[*]}"
  if [ "$(id -u)" -ne 0 ]; then
    echo "setup: these Debian packages are missing and installing them needs root: ${missing[*]}" >&2
    exit 1
  fi
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi

# Node.js 18 or newer is needed by the UI toolchain.
node_major=$(node -p 'process.versions.node.split(".")[0]' 2>/dev/null || echo 0)
if [ "$node_major" -lt 18 ]; then
  echo "setup: Node.js 18 or newer is required (found $(node --version 2>/dev/null || echo none))" >&2
  exit 1
fi

# npm dependencies, reinstalled only when the lock file changed.
for dir in ui e2e; do
  if [ -f "$dir/package-lock.json" ]; then
    stamp="$dir/node_modules/.ombrel-lock-stamp"
    want=$(sha256sum "$dir/package-lock.json" | cut -d' ' -f1)
    if [ ! -f "$stamp" ] || [ "$(cat "$stamp")" != "$want" ]; then
      echo "setup: npm ci in $dir"
      (cd "$dir" && npm ci --no-audit --no-fund --loglevel=error)
      echo "$want" >"$stamp"
    fi
  fi
done

# Local TLS material for the stand-in service: a CA and a certificate for localhost and
# 127.0.0.1, made once. Development and test builds of the program trust this CA only.
tls="$top/.state/tls"
if [ ! -f "$tls/server.pem" ] || [ ! -f "$tls/ca.pem" ]; then
  echo "setup: creating the local certificate authority in .state/tls"
  mkdir -p "$tls"
  chmod 700 "$top/.state" "$tls"
  openssl req -x509 -newkey rsa:2048 -nodes -days 3650 -subj "/CN=Ombrel local development CA" \
    -keyout "$tls/ca-key.pem" -out "$tls/ca.pem" \
    -addext "basicConstraints=critical,CA:TRUE" -addext "keyUsage=critical,keyCertSign,cRLSign" 2>/dev/null
  openssl req -newkey rsa:2048 -nodes -subj "/CN=localhost" \
    -keyout "$tls/server-key.pem" -out "$tls/server.csr" 2>/dev/null
  printf 'subjectAltName=DNS:localhost,IP:127.0.0.1\nbasicConstraints=CA:FALSE\nkeyUsage=digitalSignature,keyEncipherment\nextendedKeyUsage=serverAuth\n' >"$tls/server.ext"
  openssl x509 -req -in "$tls/server.csr" -CA "$tls/ca.pem" -CAkey "$tls/ca-key.pem" -CAcreateserial \
    -days 825 -extfile "$tls/server.ext" -out "$tls/server.pem" 2>/dev/null
  rm -f "$tls/server.csr" "$tls/server.ext"
  chmod 600 "$tls"/*-key.pem
fi
echo "setup: done"
