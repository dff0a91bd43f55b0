#!/usr/bin/env bash
# Proves the README's two commands on a machine with nothing installed: makes
# a minimal Debian of this machine's release with debootstrap (from the apt
# source this machine already uses, with git and its certificates only),
# clones this checkout's HEAD into it, runs the start command with no display
# (it must say how to run) and then the test command, prints their closing
# lines, and ends with one line: "fresh-machine check: passed" or "... failed".
#
# Run it as root, before a change that adds a dependency lands (a library,
# a program a test starts, a font a test draws with): the machines the
# project is built on may already have what the install script forgets.
#
#   KEEP=1    keep the fresh system's folder afterwards (it is named)
#   JOBS=N    build jobs and tests at once inside it (default: all cores)
#   WORK=DIR  where the fresh system is made (default: a new folder in /var/tmp)
#
# Every mount the check makes (the root as a mount point of its own, /proc,
# /sys, /dev) lives in a mount namespace of its own that ends with the check,
# so the folder is removed only once none is left, and the removal never
# crosses into another file system.
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"

if [[ $(id -u) -ne 0 ]]; then
  echo "fresh-machine check: needs root (debootstrap, chroot and mounts)" >&2
  echo "fresh-machine check: failed"
  exit 1
fi

# The release and the archive of this machine's own apt source.
. /etc/os-release
release="${VERSION_CODENAME:?this machine names no release in /etc/os-release}"
mirror=""
for f in /etc/apt/sources.list.d/*.sources; do
  [[ -f $f ]] || continue
  # deb822: the URIs of a stanza whose Suites hold the release itself.
  mirror="$(awk -v rel="$release" '
    /^[[:space:]]*$/ { if (uris != "" && hit) { print uris; exit } uris = ""; hit = 0; next }
    tolower($1) == "uris:" { uris = $2 }
    tolower($1) == "suites:" { for (i = 2; i <= NF; i++) if ($i == rel) hit = 1 }
    END { if (uris != "" && hit) print uris }' "$f" | head -n 1)"
  [[ -n $mirror ]] && break
done
if [[ -z $mirror && -f /etc/apt/sources.list ]]; then
  mirror="$(awk -v rel="$release" '$1 == "deb" { for (i = 2; i <= NF; i++) if ($i == rel) { print $(i - 1); exit } }' \
    /etc/apt/sources.list | sed 's/^\[.*\]$//' | head -n 1)"
fi
if [[ -z $mirror ]]; then
  echo "fresh-machine check: no apt source of $release found in /etc/apt" >&2
  echo "fresh-machine check: failed"
  exit 1
fi

if ! command -v debootstrap >/dev/null; then
  echo "Installing debootstrap for the check"
  apt-get update -qq
  DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends debootstrap >/dev/null
fi

work="${WORK:-$(mktemp -d /var/tmp/fresh-machine.XXXXXX)}"
mkdir -p "$work"
root="$work/root"
log="$work/log"
mkdir -p "$root" "$log"
started=$(date +%s)
commit="$(git -C "$here" rev-parse --short HEAD)"
echo "fresh-machine check of $commit: Debian $release from $mirror in $root"

cleanup() {
  local rc=$?
  if [[ -n ${KEEP:-} ]]; then
    echo "kept: $work"
  elif findmnt -rn -o TARGET | grep -qF "$root"; then
    # Only this namespace's view counts, and it should hold none of the
    # check's mounts; if one is there all the same, nothing is removed.
    echo "left $work in place: something is still mounted under it" >&2
  else
    rm -rf --one-file-system "$work"
  fi
  exit "$rc"
}
trap cleanup EXIT

# What runs inside the fresh system: the README's start command (no display:
# it must end saying how to run) and its test command.
cat >"$work/inside.sh" <<'EOF'
#!/bin/bash
set -uo pipefail
cd /root/project
echo "=== start command: scripts/run.sh (no display)"
JOBS="${JOBS:-}" scripts/run.sh >/root/start.log 2>&1
start_rc=$?
tail -n 8 /root/start.log
said_how=1
grep -q "xvfb-run -a" /root/start.log && grep -q "QT_QPA_PLATFORM=offscreen" /root/start.log || said_how=0
if [[ ! -x build/bin/tessaview || ! -x build/bin/nodesmith ]]; then
  echo "the start command built no tessaview and nodesmith (exit $start_rc)"
  exit 1
fi
if ((said_how == 0)); then
  echo "the start command with no display did not say how to run (exit $start_rc)"
  exit 1
fi
echo "=== test command: scripts/test.sh"
scripts/test.sh >/root/test.log 2>&1
test_rc=$?
grep -E "tests passed|tests failed|^The following tests|\(Failed\)|\(Timeout\)|\(SEGFAULT\)|Not Run" /root/test.log | tail -n 40
tail -n 4 /root/test.log
echo "test command exit: $test_rc"
exit "$test_rc"
EOF
chmod +x "$work/inside.sh"

# The namespace's part: the new system is made, mounted and used, and every
# mount goes with the namespace when this ends.
cat >"$work/namespace.sh" <<'EOF'
#!/bin/bash
set -euo pipefail
root="$1" mirror="$2" release="$3" here="$4" log="$5"
mount --make-rprivate /
echo "=== debootstrap (minbase, git and its certificates)"
if ! debootstrap --variant=minbase --include=git,ca-certificates "$release" "$root" "$mirror" \
  >"$log/debootstrap.log" 2>&1; then
  tail -n 20 "$log/debootstrap.log"
  echo "debootstrap failed"
  exit 1
fi
# The apt sources and the settings by which this machine reaches its
# archive, so the fresh system installs the same versions the same way.
rm -f "$root/etc/apt/sources.list"
for f in /etc/apt/sources.list /etc/apt/sources.list.d/*.list /etc/apt/sources.list.d/*.sources; do
  [[ -f $f ]] && grep -qi debian "$f" && cp "$f" "$root$f"
done
for f in /etc/apt/apt.conf.d/*; do
  [[ -f $f ]] && grep -q '^Acquire::' "$f" && cp "$f" "$root$f"
done
cp /etc/resolv.conf "$root/etc/resolv.conf" 2>/dev/null || true
git clone -q "$here" "$root/root/project"
# The tests that make mount namespaces need their root to be a mount point.
mount --bind "$root" "$root"
mount -t proc proc "$root/proc"
mount --rbind /sys "$root/sys"
mount --make-rslave "$root/sys"
mount --rbind /dev "$root/dev"
mount --make-rslave "$root/dev"
cp "$(dirname "$log")/inside.sh" "$root/root/inside.sh"
set +e
chroot "$root" /usr/bin/env -i HOME=/root PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin \
  LANG=C.UTF-8 TERM=dumb JOBS="${JOBS:-}" /bin/bash /root/inside.sh
rc=$?
cp "$root/root/start.log" "$root/root/test.log" "$log/" 2>/dev/null
exit "$rc"
EOF
chmod +x "$work/namespace.sh"

set +e
JOBS="${JOBS:-}" unshare --mount --fork "$work/namespace.sh" "$root" "$mirror" "$release" "$here" "$log"
rc=$?
set -e
elapsed=$(($(date +%s) - started))
printf 'run time: %d min %02d s\n' $((elapsed / 60)) $((elapsed % 60))
if ((rc == 0)); then
  echo "fresh-machine check: passed"
else
  [[ -n ${KEEP:-} ]] || echo "(KEEP=1 keeps the fresh system and its logs)"
  echo "fresh-machine check: failed"
fi
exit "$rc"
