#!/bin/bash
# Two lobbies in two network namespaces joined by a virtual cable, as two machines on a local
# network (10.77.0.1 and 10.77.0.2), meet, chat, pair, agree on a campaign and the host leaves; with "online" the
# namespaces have no route for broadcasts, so the two can only meet through the online service,
# which runs in the first namespace. Skipped (exit 77) where unprivileged network namespaces or
# virtual cables are not available.
#
#   two_lobbies.sh PEER_PROGRAM lan|online [PYTHON SERVICE_SCRIPT]
set -u
peer=$1 mode=$2 python=${3:-} service=${4:-}
skip=77

command -v unshare >/dev/null && command -v nsenter >/dev/null && command -v ip >/dev/null ||
    exit $skip
unshare -rn true 2>/dev/null || exit $skip

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export work peer mode python service

unshare -rn --fork bash -c '
set -u
ip link set lo up
unshare -n sleep 120 &
other=$!
sleep 0.2
ip link add v0 type veth peer name v1 netns $other 2>/dev/null || exit 77
ip addr add 10.77.0.1/24 dev v0
ip link set v0 up
nsenter -t $other -n ip addr add 10.77.0.2/24 dev v1
nsenter -t $other -n ip link set v1 up
nsenter -t $other -n ip link set lo up
if [[ $mode == lan ]]; then
    ip route add default dev v0
    nsenter -t $other -n ip route add default dev v1
    host_args=() join_args=()
    host_name=Hanna join_name=Jakob
else
    "$python" "$service" --db "$work/service.db" --address 10.77.0.1 --port 0 \
        --password svc-word --logout-password out-word --port-file "$work/port" \
        >/dev/null 2>"$work/service.log" &
    service_pid=$!
    for _ in $(seq 100); do [[ -s $work/port ]] && break; sleep 0.1; done
    url="http://10.77.0.1:$(cat "$work/port")/zirur_idizezir/wexvandre"
    host_args=("$url" hostlogin hostword) join_args=("$url" joinlogin joinword)
    # Online, the players are known by their login names.
    host_name=hostlogin join_name=joinlogin
fi
sleep 1
(cd "$work" && mkdir -p h j)
(cd "$work/h" && HOME="$work/h" "$peer" host Hanna "#duel,#second" "${host_args[@]}" \
    >"$work/host.out" 2>"$work/host.err") &
host_pid=$!
(cd "$work/j" && HOME="$work/j" nsenter -t $other -n "$peer" join Jakob "#second,#duel" \
    "${join_args[@]}" >"$work/join.out" 2>"$work/join.err") &
join_pid=$!
wait $host_pid; host_rc=$?
wait $join_pid; join_rc=$?
[[ -n ${service_pid:-} ]] && kill $service_pid
kill $other 2>/dev/null
echo "== host ($host_rc)"; cat "$work/host.out"; tail -n 5 "$work/host.err"
echo "== joiner ($join_rc)"; cat "$work/join.out"; tail -n 5 "$work/join.err"
[[ $host_rc == 0 && $join_rc == 0 ]] || exit 1
grep -qx "MET $join_name" "$work/host.out" && grep -qx "MET $host_name" "$work/join.out" || exit 1
grep -qxF "LOBBY CHAT [$join_name] hello lobby" "$work/host.out" || exit 1
grep -qxF "LOBBY CHAT [$host_name] hello lobby" "$work/join.out" || exit 1
grep -q "CAMPAIGN CHAT hello joiner" "$work/join.out" || exit 1
# The host takes the first of the joiner's campaigns that its empty wheel gains.
grep -q "^STARTED #second SIDE0 1" "$work/host.out" || exit 1
grep -q "^STARTED #second SIDE0 0" "$work/join.out" || exit 1
# Leaving the lobby tells the other player at once.
grep -q "^LEFT" "$work/host.out" && grep -q "^SAW THE HOST LEAVE" "$work/join.out" || exit 1
if [[ $mode == online ]]; then
    grep -q "^LOGGED IN" "$work/host.out" && grep -q "^LOGGED IN" "$work/join.out" || exit 1
fi
exit 0
'
