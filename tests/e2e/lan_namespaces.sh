# Sourced by the e2e scripts: a "computer" and a "phone" network namespace joined by a veth
# pair, with multicast routed, as two machines on one LAN. Sets on_server and on_phone (the
# commands that run a program in each) and server_address; lan_namespaces_remove undoes it.
# Refuses to run (exit 0, "skipped") outside a loopback-only namespace.
lan_namespaces_make() {  # a unique suffix
    local suffix=$1
    if ip -o link show | awk -F': ' '{print $2}' | grep -v -E '^(lo|lmv)' | grep -q .; then
        echo "skipped: not in a loopback-only namespace"
        exit 0
    fi
    lan_s=lmvs$suffix lan_q=lmvq$suffix
    local subnet="10.$((100 + suffix % 100)).$(((suffix / 100) % 250))"
    local a=lmvhs$suffix b=lmvhq$suffix
    ip netns add "$lan_s" && ip netns add "$lan_q" &&
        ip link add "$a" type veth peer name "$b" &&
        ip link set "$a" netns "$lan_s" && ip link set "$b" netns "$lan_q" &&
        ip -n "$lan_s" addr add "$subnet.1/24" dev "$a" &&
        ip -n "$lan_q" addr add "$subnet.2/24" dev "$b" &&
        ip -n "$lan_s" link set "$a" up && ip -n "$lan_q" link set "$b" up &&
        ip -n "$lan_s" link set lo up && ip -n "$lan_q" link set lo up &&
        ip -n "$lan_s" route add default via "$subnet.2" &&
        ip -n "$lan_s" route add 224.0.0.0/4 dev "$a" &&
        ip -n "$lan_q" route add 224.0.0.0/4 dev "$b" || { echo "cannot make namespaces"; exit 1; }
    on_server=(ip netns exec "$lan_s")
    on_phone=(ip netns exec "$lan_q")
    server_address=$subnet.1
}

lan_namespaces_remove() {
    [ -n "${lan_s:-}" ] && ip netns del "$lan_s" 2>/dev/null
    [ -n "${lan_q:-}" ] && ip netns del "$lan_q" 2>/dev/null
    return 0
}
