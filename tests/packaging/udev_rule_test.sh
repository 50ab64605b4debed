#!/usr/bin/env bash
# udev itself reads data/udev/70-vexa-utility.rules against simulated USB
# devices (umockdev) and must tag our printers, other makers' printer-class
# devices and the kernel printer file "uaccess", and leave a mouse alone.
# The rule is put in /etc/udev/rules.d of a private mount namespace with a
# private /run (udevadm test writes the udev database there), so the
# machine's own rules and database stay as they are. Exit 77 (skipped) when udevadm,
# umockdev-run or a mount namespace is not available here.
set -u
here=$(cd "$(dirname "$0")" && pwd)
rule="$here/../../data/udev/70-vexa-utility.rules"
for tool in udevadm umockdev-run unshare; do
  command -v "$tool" >/dev/null || { echo "SKIP: $tool not installed"; exit 77; }
done
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
mkdir -p "$tmp/with" "$tmp/without"
cp "$rule" "$tmp/with/"
ln -s /dev/null "$tmp/without/70-vexa-utility.rules"  # masks an installed copy

# A private mount namespace: as a user (user namespace) or as root.
ns=(unshare -rm)
"${ns[@]}" sh -c 'mount -t tmpfs none /run' 2>/dev/null || ns=(unshare -m)
"${ns[@]}" sh -c 'mount -t tmpfs none /run' 2>/dev/null ||
  { echo "SKIP: no private mount namespace here"; exit 77; }

# USB descriptors: device, configuration, one interface of the class, two bulk endpoints.
descriptors() {  # vid pid class
  printf '1201000200000040%s%s%s00010102030109022000010100C03209040000 02%s010200070501024000000705820240 0000' \
    "${1:2:2}${1:0:2}" "${2:2:2}${2:0:2}" "" "$3" | tr -d ' '
}
usb_device() {  # port devnum vid pid class
  local p=/devices/pci0000:00/0000:00:14.0/usb1/$1
  cat <<DEV
P: $p
N: bus/usb/001/$2
E: DEVNAME=/dev/bus/usb/001/$2
E: DEVTYPE=usb_device
E: DRIVER=usb
E: SUBSYSTEM=usb
E: MAJOR=189
E: MINOR=$((10#$2))
E: BUSNUM=001
E: DEVNUM=$2
A: idVendor=$3
A: idProduct=$4
A: bDeviceClass=00
A: bcdDevice=0100
A: busnum=1
A: devnum=$((10#$2))
A: bConfigurationValue=1
H: descriptors=$(descriptors "$3" "$4" "$5")

P: $p/$1:1.0
E: DEVTYPE=usb_interface
E: SUBSYSTEM=usb
A: bInterfaceClass=$5
A: bInterfaceNumber=00

DEV
}
{
  usb_device 1-2 002 5e10 0a01 ff  # a Vexa printer with a vendor-specific interface
  usb_device 1-3 003 04b8 0202 07  # another maker's printer
  usb_device 1-4 004 046d c077 03  # a mouse
  cat <<DEV
P: /devices/pci0000:00/0000:00:14.0/usb1/1-3/1-3:1.0/usbmisc/lp0
N: usb/lp0
E: DEVNAME=/dev/usb/lp0
E: SUBSYSTEM=usbmisc
E: MAJOR=180
E: MINOR=0

P: /devices/pci0000:00/0000:00:14.0/usb1
N: bus/usb/001/001
E: DEVNAME=/dev/bus/usb/001/001
E: DEVTYPE=usb_device
E: SUBSYSTEM=usb
E: MAJOR=189
E: MINOR=0
A: idVendor=1d6b
A: idProduct=0002
A: busnum=1
A: devnum=1

P: /devices/pci0000:00/0000:00:14.0
E: SUBSYSTEM=pci
A: vendor=0x8086
DEV
} >"$tmp/devices.umockdev"

failures=0
check() {  # rules-dir sys-path expect(tagged|untagged) what
  local out
  out=$("${ns[@]}" sh -c 'mount -t tmpfs none /run && mkdir -p /run/udev &&
        mount --bind "$1" /etc/udev/rules.d &&
        exec umockdev-run -d "$2" -- udevadm test --action=add "$3"' \
        sh "$1" "$tmp/devices.umockdev" "/sys$2" 2>&1)
  if echo "$out" | grep -i '70-vexa-utility.rules' | grep -qiE 'invalid|error|ignor|unknown'; then
    echo "FAIL: udev complains about the rule:"; echo "$out" | grep -i '70-vexa-utility.rules'
    failures=$((failures + 1))
  fi
  if ! echo "$out" | grep -q '^DEVPATH='; then
    echo "FAIL: udevadm test did not run for $4:"; echo "$out" | tail -5
    failures=$((failures + 1)); return
  fi
  local tagged=untagged
  echo "$out" | grep -q '^CURRENT_TAGS=.*:uaccess:' && tagged=tagged
  if [ "$tagged" = "$3" ]; then
    echo "ok: $4 $tagged"
  else
    echo "FAIL: $4 is $tagged, expected $3"; failures=$((failures + 1))
  fi
}
base=/devices/pci0000:00/0000:00:14.0/usb1
check "$tmp/with" "$base/1-2" tagged "Vexa printer (vendor 5e10, vendor-specific interface)"
check "$tmp/with" "$base/1-3" tagged "other maker's printer-class device"
check "$tmp/with" "$base/1-3/1-3:1.0/usbmisc/lp0" tagged "/dev/usb/lp0"
check "$tmp/with" "$base/1-4" untagged "mouse"
check "$tmp/without" "$base/1-2" untagged "Vexa printer without the rule"
[ "$failures" -eq 0 ] && echo PASS
exit $((failures > 0))
