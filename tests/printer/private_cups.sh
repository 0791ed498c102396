#!/usr/bin/env bash
# Runs a command against a private, throw-away CUPS server:
#
#   tests/printer/private_cups.sh COMMAND [ARGUMENT...]
#
# The server lives in a fresh directory under /tmp (a Unix socket path must
# stay short), listens on a socket in that directory only, and keeps every
# file it reads or writes there, so that nothing of the machine's own print
# configuration is read or changed. It holds two raw queues whose jobs are
# appended, byte for byte, to files in that directory:
#
#   keldorscan-first   (the default destination)  -> $PRIVATE_CUPS_DIR/capture/first
#   keldorscan-second                             -> $PRIVATE_CUPS_DIR/capture/second
#
# COMMAND runs with CUPS_SERVER naming the socket, PRIVATE_CUPS_DIR naming the
# directory, and LPDEST and PRINTER unset. The server is stopped and the
# directory removed however the command ends; the script exits with the
# command's status.
#
# Without the CUPS programs the script exits with status 77 (skipped) and
# names the packages to install, unless KELDORSCAN_REQUIRE_CUPS=1 is set, as
# in continuous integration, where a missing server is a failure.
set -euo pipefail

if [ $# -eq 0 ]; then
  echo "usage: $0 COMMAND [ARGUMENT...]" >&2
  exit 2
fi

packages="cups cups-client cups-bsd"
missing=""
for program in cupsd lpadmin lpstat lp; do
  if ! command -v "$program" >/dev/null 2>&1 && [ ! -x "/usr/sbin/$program" ]; then
    missing="$missing $program"
  fi
done
if [ -n "$missing" ]; then
  if [ "${KELDORSCAN_REQUIRE_CUPS:-0}" = 1 ]; then
    echo "FAILED: the printer tests must run here (KELDORSCAN_REQUIRE_CUPS=1)," \
      "but CUPS is missing:$missing; install: apt-get install -y $packages" >&2
    exit 1
  fi
  echo "SKIPPED: the printer tests need a CUPS server; missing:$missing"
  echo "SKIPPED: install them with: apt-get install -y $packages"
  exit 77
fi
cupsd=$(command -v cupsd || echo /usr/sbin/cupsd)
lpadmin=$(command -v lpadmin || echo /usr/sbin/lpadmin)

dir=$(mktemp -d /tmp/keldorscan-cups-XXXXXX)
chmod 0700 "$dir"
pid=""
cleanup() {
  if [ -n "$pid" ]; then
    kill "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
  fi
  rm -rf "$dir"
}
trap cleanup EXIT
trap 'exit 129' HUP
trap 'exit 130' INT
trap 'exit 143' TERM

mkdir -p "$dir"/{bin,spool,tmp,cache,state,log,capture,ppd,ssl}
for part in daemon filter cgi-bin monitor notifier driver; do
  [ -e "/usr/lib/cups/$part" ] && ln -s "/usr/lib/cups/$part" "$dir/bin/$part"
done

# The capture backend: appends each job to the file named in its device URI.
# Mode 0700 makes the server run it as root; a backend that others may read
# would run as the unprivileged spooler user, who cannot enter $dir.
mkdir "$dir/bin/backend"
cat >"$dir/bin/backend/capture" <<'BACKEND'
#!/bin/sh
if [ $# -eq 0 ]; then
  echo 'file capture "Unknown" "Capture to a file"'
  exit 0
fi
target=${DEVICE_URI#capture:}
if [ $# -ge 6 ]; then
  cat -- "$6" >>"$target" || exit 1
else
  cat >>"$target" || exit 1
fi
exit 0
BACKEND
chmod 0700 "$dir/bin/backend/capture"

cat >"$dir/cupsd.conf" <<CONF
Listen $dir/cups.sock
Browsing No
BrowseLocalProtocols none
WebInterface No
DefaultAuthType None
LogLevel warn
MaxLogSize 0
<Location />
  Order allow,deny
  Allow all
</Location>
<Policy default>
  JobPrivateAccess default
  JobPrivateValues default
  SubscriptionPrivateAccess default
  SubscriptionPrivateValues default
  <Limit All>
    Order allow,deny
    Allow all
  </Limit>
</Policy>
CONF

cat >"$dir/cups-files.conf" <<CONF
ServerRoot $dir
RequestRoot $dir/spool
TempDir $dir/tmp
CacheDir $dir/cache
StateDir $dir/state
ServerBin $dir/bin
AccessLog $dir/log/access_log
ErrorLog $dir/log/error_log
PageLog $dir/log/page_log
Printcap $dir/printcap
SystemGroup root
FileDevice No
CONF

# The client programs read their settings from here, not from /etc/cups or
# the user's home directory.
: >"$dir/client.conf"
export CUPS_SERVERROOT="$dir"
export HOME="$dir"
export CUPS_SERVER="$dir/cups.sock"
export PRIVATE_CUPS_DIR="$dir"
unset LPDEST PRINTER

"$cupsd" -f -c "$dir/cupsd.conf" -s "$dir/cups-files.conf" </dev/null >"$dir/log/cupsd.out" 2>&1 &
pid=$!

for _ in $(seq 1 200); do
  if [ "$(lpstat -r 2>/dev/null)" = "scheduler is running" ]; then break; fi
  if ! kill -0 "$pid" 2>/dev/null; then break; fi
  sleep 0.05
done
if [ "$(lpstat -r 2>/dev/null)" != "scheduler is running" ]; then
  echo "the private CUPS server did not start; its output:" >&2
  cat "$dir/log/cupsd.out" "$dir/log/error_log" >&2 2>/dev/null || true
  exit 1
fi

for queue in first second; do
  "$lpadmin" -p "keldorscan-$queue" -E -v "capture:$dir/capture/$queue" \
    -o printer-error-policy=abort-job
done
"$lpadmin" -d keldorscan-first

status=0
"$@" || status=$?
exit "$status"
