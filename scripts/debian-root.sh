#!/usr/bin/env bash
# A minimal Debian root to build and test the project in, beside the host's own release.
#   bash scripts/debian-root.sh make DIR SUITE  makes DIR with mmdebstrap from the archive apt
#                                               already uses: trixie (Debian 13) or bookworm
#                                               (12); kept, made once per machine
#   bash scripts/debian-root.sh run DIR CMD     runs the shell command CMD as root inside, with
#                                               /proc, /sys, /dev and a /run tmpfs mounted for
#                                               the run alone (gone after it, also on failure),
#                                               in a network namespace of its own with loopback
#                                               only; NET=1 keeps the host's network (apt)
# Needs root.
set -uo pipefail
what=${1:?usage: debian-root.sh make DIR SUITE | run DIR COMMAND}
R=${2:?usage: debian-root.sh make DIR SUITE | run DIR COMMAND}
shift 2

case "$what" in
make)
  set -e
  suite=${1:?usage: debian-root.sh make DIR SUITE}
  case "$suite" in
  trixie | bookworm) ;;
  *) echo "debian-root: trixie or bookworm, not '$suite'" >&2; exit 2 ;;
  esac
  if [ -f "$R/.made" ]; then
    echo "debian-root: $R is there ($(cat "$R/etc/debian_version"))"
    exit 0
  fi
  command -v mmdebstrap >/dev/null ||
    env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq mmdebstrap >/dev/null
  # The archive apt already uses here: its first source that ends in /debian.
  mirror=$(cat /etc/apt/sources.list.d/*.sources /etc/apt/sources.list 2>/dev/null |
    grep -v '^ *#' | grep -o 'http[s]*://[^ ]*/debian\( \|$\)' | head -1 | tr -d ' ' || true)
  if [ -z "$mirror" ]; then
    echo "debian-root: no Debian archive in apt's sources" >&2
    exit 1
  fi
  rm -rf "$R"
  mkdir -p "$(dirname "$R")"
  mmdebstrap --variant=minbase --include=ca-certificates,git,sudo,apt-utils,iproute2 "$suite" "$R" \
    "$mirror"
  touch "$R/.made"
  echo "debian-root: made $R ($(cat "$R/etc/debian_version"))"
  ;;
run)
  [ -f "$R/.made" ] || { echo "debian-root: make $R first" >&2; exit 1; }
  cp /etc/resolv.conf "$R/etc/resolv.conf"
  # A mount namespace of its own: every mount goes when the command ends, however it ends,
  # and what is left running in it is ended then. The root is pivoted into rather than
  # chrooted into, as the kernel refuses user namespaces (which some tests make) to a
  # chrooted process. (Not a process namespace: Plasma 6's tray there passes over clicks.)
  ns=(--mount --fork --propagation private)
  [ "${NET:-0}" = 1 ] || ns+=(--net)
  unshare "${ns[@]}" /bin/bash -c '
    set -e
    R=$1 cmd=$2 ci=$3
    ip link set lo up
    mount --bind "$R" "$R"
    for d in proc sys dev run tmp .host; do mkdir -p "$R/$d"; done
    mount -t proc proc "$R/proc"
    mount --rbind /sys "$R/sys"
    mount --rbind /dev "$R/dev"
    mount -t tmpfs -o mode=755 tmpfs "$R/run"
    mkdir -p "$R/run/shm"
    chmod 1777 "$R/tmp"
    cd "$R"
    pivot_root . .host
    cd /
    umount -l /.host
    set +e
    /usr/sbin/chroot / /usr/bin/env -i HOME=/root LANG=C.UTF-8 TERM=dumb CI="$ci" \
      PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin /bin/bash -c "$cmd"
    status=$?
    here=$(readlink /proc/self/ns/mnt)
    for p in /proc/[0-9]*; do
      case ${p#/proc/} in $$ | $PPID) continue ;; esac # this shell and unshare
      [ "$(readlink "$p/ns/mnt" 2>/dev/null)" = "$here" ] &&
        kill -9 "${p#/proc/}" 2>/dev/null
    done
    exit $status
  ' _ "$R" "$*" "${CI:-}"
  ;;
*)
  echo "debian-root: make or run, not '$what'" >&2
  exit 2
  ;;
esac
