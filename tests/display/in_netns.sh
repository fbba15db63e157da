#!/bin/sh
# Runs a test inside a private network namespace that has only loopback, with
# the limited broadcast address routed to it, so the real 255.255.255.255
# path can be exercised without a datagram reaching any real network.
# Exits 77 (skipped) when no namespace can be made.
inner='ip link set lo up && ip route add 255.255.255.255/32 dev lo src 127.0.0.1 && exec "$0" "$@"'
if unshare -n true 2>/dev/null; then
    exec unshare -n sh -c "$inner" "$@"
elif unshare -rn true 2>/dev/null; then
    exec unshare -rn sh -c "$inner" "$@"
fi
echo "no private network namespace available" >&2
exit 77
