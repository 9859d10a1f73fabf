#!/usr/bin/env bash
# Installs the Debian 12 packages Holdervane needs. Skips apt entirely when
# everything is already there.
#
# usage: install-deps.sh [--runtime] [--shares] [--list]
#   (none)      what building and testing needs (compilers, GoogleTest, Xvfb,
#               openbox for the consoles' screens under a window manager,
#               Samba for the share tests): a build machine
#   --runtime   only what an installed system runs with: its libraries, the
#               system tools it and the deployment guide use, and cmake to run
#               the installation of a build tree; no compiler, no test tools
#   --shares    with --runtime: Samba too, for a machine that publishes shares
#               (Debian's package enables and starts smbd and nmbd at once)
#   --list      print the packages chosen and install nothing
# Exit status: 0 installed (or nothing missing); 1 apt failed; 64 bad command line.
set -euo pipefail
BUILD=(g++ cmake ninja-build pkg-config libgtest-dev libgmock-dev libbenchmark-dev
       util-linux procps iproute2 python3 ccache
       libblkid-dev e2fsprogs qt6-base-dev qt6-qpa-plugins xvfb xauth openbox fonts-dejavu-core systemd
       samba samba-common-bin smbclient rsync)
# rsync copies the built tree to a machine (both ends need it); xauth lets the
# consoles reach a display forwarded by ssh -X.
RUNTIME=(libstdc++6 libblkid1 libqt6core6 libqt6gui6 libqt6widgets6 qt6-qpa-plugins fonts-dejavu-core
         systemd util-linux procps iproute2 cmake rsync xauth)
SHARES=(samba samba-common-bin)

usage() {
  sed -n '/^# usage:/,/^# Exit/{s/^# \{0,1\}//;p}' "$0" >&2
  exit 64
}
runtime=0 shares=0 list=0
for arg in "$@"; do
  case $arg in
  --runtime) runtime=1 ;;
  --shares) shares=1 ;;
  --list) list=1 ;;
  -h | --help) sed -n '/^# usage:/,/^# Exit/{s/^# \{0,1\}//;p}' "$0"; exit 0 ;;
  *) usage ;;
  esac
done
[ $shares -eq 0 ] || [ $runtime -eq 1 ] || { echo "install-deps.sh: --shares goes with --runtime" >&2; exit 64; }
if [ $runtime -eq 1 ]; then
  PACKAGES=("${RUNTIME[@]}")
  [ $shares -eq 0 ] || PACKAGES+=("${SHARES[@]}")
else
  PACKAGES=("${BUILD[@]}")
fi
if [ $list -eq 1 ]; then
  printf '%s\n' "${PACKAGES[@]}"
  exit 0
fi
missing=()
for p in "${PACKAGES[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0
SUDO=""
[ "$(id -u)" -eq 0 ] || SUDO="sudo"
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq || exit 1
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}" || exit 1
