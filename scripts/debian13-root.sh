#!/usr/bin/env bash
# A minimal Debian 13 (trixie) root to build and test the project in, beside the Debian 12 host.
#   bash scripts/debian13-root.sh make DIR      makes DIR with mmdebstrap from the archive apt
#                                               already uses (kept: made once per machine)
#   bash scripts/debian13-root.sh run DIR CMD   runs the shell command CMD as root inside, with
#                                               /proc, /sys, /dev and a /run tmpfs mounted for
#                                               the run and undone after it (also on failure),
#                                               in a network namespace of its own with loopback
#                                               only; NET=1 keeps the host's network (apt)
# Needs root.
set -uo pipefail
what=${1:?usage: debian13-root.sh make|run DIR [COMMAND]}
R=${2:?usage: debian13-root.sh make|run DIR [COMMAND]}
shift 2

case "$what" in
make)
  set -e
  if [ -f "$R/.made" ]; then
    echo "debian13-root: $R is there ($(cat "$R/etc/debian_version"))"
    exit 0
  fi
  command -v mmdebstrap >/dev/null ||
    env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq mmdebstrap >/dev/null
  # The archive apt already uses here: its first source that ends in /debian.
  mirror=$(cat /etc/apt/sources.list.d/*.sources /etc/apt/sources.list 2>/dev/null |
    grep -v '^ *#' | grep -o 'http[s]*://[^ ]*/debian\( \|$\)' | head -1 | tr -d ' ' || true)
  if [ -z "$mirror" ]; then
    echo "debian13-root: no Debian archive in apt's sources" >&2
    exit 1
  fi
  rm -rf "$R"
  mmdebstrap --variant=minbase --include=ca-certificates,git,sudo,apt-utils,iproute2 trixie "$R" \
    "$mirror"
  touch "$R/.made"
  echo "debian13-root: made $R ($(cat "$R/etc/debian_version"))"
  ;;
run)
  [ -f "$R/.made" ] || { echo "debian13-root: make $R first" >&2; exit 1; }
  made=()
  undo() {
    local i
    for ((i = ${#made[@]} - 1; i >= 0; i--)); do
      umount -R "${made[i]}" 2>/dev/null || umount -l -R "${made[i]}"
    done
  }
  trap undo EXIT
  for d in proc sys dev run; do mkdir -p "$R/$d"; done
  if ! mountpoint -q "$R/proc"; then mount -t proc proc "$R/proc" && made+=("$R/proc"); fi
  if ! mountpoint -q "$R/sys"; then
    mount --rbind /sys "$R/sys" && mount --make-rslave "$R/sys" && made+=("$R/sys")
  fi
  if ! mountpoint -q "$R/dev"; then
    mount --rbind /dev "$R/dev" && mount --make-rslave "$R/dev" && made+=("$R/dev")
  fi
  if ! mountpoint -q "$R/run"; then mount -t tmpfs -o mode=755 tmpfs "$R/run" && made+=("$R/run"); fi
  mkdir -p "$R/run/shm" "$R/tmp"
  chmod 1777 "$R/tmp"
  cp /etc/resolv.conf "$R/etc/resolv.conf"
  clean=(/usr/bin/env -i HOME=/root LANG=C.UTF-8 TERM=dumb CI="${CI:-}"
    PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin)
  if [ "${NET:-0}" = 1 ]; then
    chroot "$R" "${clean[@]}" /bin/bash -c "$*"
  else
    unshare --net bash -c 'ip link set lo up; r=$1; shift; exec chroot "$r" "$@"' _ "$R" \
      "${clean[@]}" /bin/bash -c "$*"
  fi
  ;;
*)
  echo "debian13-root: make or run, not '$what'" >&2
  exit 2
  ;;
esac
