#!/bin/sh
# Runs a test with TMPDIR on a small tmpfs of its own, mounted in a private
# mount namespace (nothing outside sees it), so the test can fill the disk.
# Exits 77 (skipped) when no mount namespace can be made.
dir=$(mktemp -d)
export VELLORAN_SMALL_DISK="$dir"
if unshare -m true 2>/dev/null; then
    unshare -m sh -c 'mount -t tmpfs -o size=24m tmpfs "$VELLORAN_SMALL_DISK" && TMPDIR="$VELLORAN_SMALL_DISK" exec "$0" "$@"' "$@"
    rc=$?
    rmdir "$dir"
    exit $rc
fi
rmdir "$dir"
echo "no private mount namespace available" >&2
exit 77
