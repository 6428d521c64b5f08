# Shared by the whole-process benchmarks: a veth pair into a network namespace
# for kaldor-sim, a private home with the unit's parameters and channel tables,
# and small /proc readers. Source it; it defines functions only.

# veth_up NS HOST UNIT: the unit end goes into NS, both ends up, no IPv6 chatter.
veth_up() {
    ip netns add "$1" || return 1
    ip link add "$2" type veth peer name "$3" || return 1
    ip link set "$3" netns "$1" && ip link set "$2" up && ip netns exec "$1" ip link set "$3" up || return 1
    echo 1 >"/proc/sys/net/ipv6/conf/$2/disable_ipv6" 2>/dev/null
    return 0
}
veth_down() { # NS HOST
    ip link del "$2" 2>/dev/null
    ip netns del "$1" 2>/dev/null
}

# private_home DIR BIN CHANNELS SAMPLES STACKS INTERVAL COUNTS_PER_METRE [SIGNAL_POSITION]:
# parameters in XDG_DATA_HOME, settings in XDG_CONFIG_HOME, a distance trigger
# with one wheel count per trace, and channel tables and order for N channels
# (table 1 transmitter k to receiver k, table 2 transmitter k to the next
# receiver, up to 16 each).
private_home() {
    local dir=$1 bin=$2 n=$3
    export HOME="$dir"
    export XDG_DATA_HOME="$dir/data" XDG_CONFIG_HOME="$dir/config"
    mkdir -p "$XDG_DATA_HOME/DELVASoft" "$XDG_CONFIG_HOME" || return 1
    "$bin/bench_make_params" "$XDG_DATA_HOME/DELVASoft/eeprom.dat" "$4" "$5" "$6" "$7" ${8:-} >/dev/null || return 1
    awk -v n="$n" 'BEGIN {
        printf "table_1\r\n"; for (k = 1; k <= n && k <= 16; ++k) printf "T:%03d _ 1 R:%03d \r\n", k, k
        printf "\r\ntable_2\r\n"; for (k = 1; k <= n - 16; ++k) printf "T:%03d _ 1 R:%03d \r\n", k, k % 16 + 1
    }' >"$XDG_DATA_HOME/DELVASoft/channels.cfa"
    awk -v n="$n" 'BEGIN {
        for (k = 1; k <= n && k <= 16; ++k) printf "1 T%dR%d %f 0.250000 1\r\n", k, k, (k - 1) * 0.04
        for (k = 1; k <= n - 16; ++k) printf "2 T%dR%d %f 0.250000 1\r\n", k, k % 16 + 1, (k - 1) * 0.04 + 0.02
    }' >"$XDG_DATA_HOME/DELVASoft/ch_order.cfb"
}

cpu_ticks() { # user+system ticks of a live process or thread (/proc/PID or /proc/PID/task/TID)
    awk '{ print $14 + $15 }' "/proc/$1/stat" 2>/dev/null || echo 0
}
ticks_to_s() { # TICKS -> seconds
    awk -v t="$1" -v hz="$(getconf CLK_TCK)" 'BEGIN { printf "%.2f", t / hz }'
}
field() { # "key: value" from a summary file
    sed -n "s/^$1: //p" "$2" | head -n1
}

require_root() { # the veth pair, the namespace and capturing need root
    [ "$(id -u)" = 0 ] || { echo "run.sh: needs root (veth pair, namespace, capture)" >&2; exit 1; }
}
require_programs() { # BIN NAME...: the built programs the benchmark runs
    local dir=$1 p; shift
    for p in "$@"; do
        [ -x "$dir/$p" ] || { echo "run.sh: $dir/$p is missing; build it first (targets $*)" >&2; exit 1; }
    done
}
