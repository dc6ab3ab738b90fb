#!/bin/bash
# Two games, each the whole program played through its window by two_games_player, in two
# network namespaces joined by a virtual cable as two machines on a local network (10.78.0.1
# and 10.78.0.2): they meet in the lobby, pair, agree on the two-player campaign and start it,
# open the quest the host picks on the campaign map, choose their armies, go, deploy, each order
# a squad forward and fight the battle in lock-step until the host retreats; both carry out both
# orders and see the joiner's win and the results, with the same model state at every tick both
# saw. With "online" the namespaces have no route for broadcasts, so the two can only meet
# through the online service, which runs in the first namespace. Skipped (exit 77) where
# unprivileged network namespaces or virtual cables are not available.
#
#   two_games.sh PLAYER_PROGRAM DATA_FOLDER lan|online [PYTHON SERVICE_SCRIPT]
#
# HOST_DISPLAY and JOIN_DISPLAY, when set, show the games on those X displays instead of
# offscreen; KEEP_FOLDER keeps the players' folders (their logs and homes) there.
set -u
player=$1 data=$2 mode=$3 python=${4:-} service=${5:-}
skip=77

for tool in unshare nsenter ip; do
    command -v $tool >/dev/null || { echo "skipped: no $tool"; exit $skip; }
done
unshare -rn true 2>/dev/null || { echo "skipped: no unprivileged network namespaces"; exit $skip; }

work=${KEEP_FOLDER:-$(mktemp -d)}
mkdir -p "$work"
[[ -n ${KEEP_FOLDER:-} ]] || trap 'rm -rf "$work"' EXIT
export work player data mode python service
export HOST_DISPLAY=${HOST_DISPLAY:-} JOIN_DISPLAY=${JOIN_DISPLAY:-}

unshare -rn --fork bash -c '
set -u
ip link set lo up
unshare -n sleep 300 &
other=$!
sleep 0.2
if ! ip link add v0 type veth peer name v1 netns $other 2>/dev/null; then
    echo "skipped: no virtual cables"
    kill $other
    exit 77
fi
ip addr add 10.78.0.1/24 dev v0
ip link set v0 up
nsenter -t $other -n ip addr add 10.78.0.2/24 dev v1
nsenter -t $other -n ip link set v1 up
nsenter -t $other -n ip link set lo up
if [[ $mode == lan ]]; then
    # Broadcasts go down the cable; nothing else leaves (a name look-up fails at once).
    ip route add 255.255.255.255/32 dev v0
    nsenter -t $other -n ip route add 255.255.255.255/32 dev v1
else
    "$python" "$service" --db "$work/service.db" --address 10.78.0.1 --port 0 \
        --password svc-word --logout-password out-word --port-file "$work/port" \
        >/dev/null 2>"$work/service.log" &
    service_pid=$!
    for _ in $(seq 100); do [[ -s $work/port ]] && break; sleep 0.1; done
    url="http://10.78.0.1:$(cat "$work/port")/zirur_idizezir/wexvandre"
fi

# A player: its own home and runtime folder, the first-run notice still to come, every campaign
# open, the models of the squads loaded when a battle needs them, the settings of a slow machine
# (a window of 640 x 480, no shadows, bloom or environment maps: the software renderer draws
# every frame, and the battle waits for the slower of the two) and the end-of-battle popup a
# third of a second after the decision.
start_player() { # role name display [nsenter...]
    local role=$1 name=$2 display=$3
    shift 3
    local home="$work/$role"
    mkdir -p "$home/Documents/VDR/SAVES"
    printf "Launcher 0\nWindowed 1\nRezX 640\nRezY 480\nQuickStart 1\nBattleWinDelay 10\n" \
        >"$home/Documents/VDR/USER.TXT"
    printf "Campaigns 1\nShadows 0\nBloom 0\nDynEnv 0\n" >"$home/Documents/VDR/OPTIONS.TXT"
    if [[ $mode == online ]]; then
        printf "ServiceUrl %s\nServicePassword svc-word\nLogoutPassword out-word\n" "$url" \
            >"$home/Documents/VDR/ONLINE.TXT"
        set -- "$@" "$player" $role $name ${role}login ${role}word
    else
        set -- "$@" "$player" $role $name
    fi
    local video=offscreen
    [[ -n $display ]] && video=x11
    # The software renderer is the fast one of the two Mesa has. On a display the system message
    # box of the first run would wait for a click, so there the first run is over.
    [[ -n $display ]] && printf "FirstRun 1\n" >>"$home/Documents/VDR/OPTIONS.TXT"
    (cd "$data" && GALLIUM_DRIVER=llvmpipe HOME="$home" XDG_RUNTIME_DIR="$home" SDL_VIDEODRIVER=$video DISPLAY=$display \
        SDL_AUDIODRIVER=dummy ALSOFT_DRIVERS=null "$@" >"$work/$role.out" 2>"$work/$role.err")
}
start_player host Hanna "$HOST_DISPLAY" &
host_pid=$!
start_player join Jakob "$JOIN_DISPLAY" nsenter -t $other -n &
join_pid=$!
wait $host_pid; host_rc=$?
wait $join_pid; join_rc=$?
[[ -n ${service_pid:-} ]] && kill $service_pid
kill $other 2>/dev/null
for role in host join; do
    echo "== $role"
    grep -v "^CHECKSUM" "$work/$role.out"
    echo "$(grep -c "^CHECKSUM" "$work/$role.out") checksums"
    grep -a "STEP" "$work/$role.err" | tail -n 40
    grep -av "STEP" "$work/$role.err" | tail -n 20
done
echo "host exit $host_rc, joiner exit $join_rc"
[[ $host_rc == 0 && $join_rc == 0 ]] || exit 1
# Both played the same battle: the same winner (the joiner, as the host retreated), no
# out-of-sync report, and the same model state at every tick both players saw.
field() { awk -v n=$2 "/^RESULT/ {print \$n}" "$work/$1.out"; }
for role in host join; do
    [[ $(field $role 3) == 1 ]] || { echo "$role: the joiner did not win"; exit 1; }
    [[ $(field $role 7) == 0 ]] || { echo "$role: out of sync"; exit 1; }
done
# The order each player gave in the deployment is the one the model of the other player carries out.
for giver in host join; do
    taker=$([[ $giver == host ]] && echo join || echo host)
    order=$(grep "^ORDER" "$work/$giver.out")
    [[ -n $order && "PEER $order" == "$(grep "^PEER ORDER" "$work/$taker.out")" ]] ||
        { echo "the order of the $giver did not reach the $taker"; exit 1; }
done
grep "^CHECKSUM" "$work/host.out" | sort >"$work/host.sums"
grep "^CHECKSUM" "$work/join.out" | sort >"$work/join.sums"
common=$(join -j 2 "$work/host.sums" "$work/join.sums" | wc -l)
differing=$(join -j 2 "$work/host.sums" "$work/join.sums" | awk "\$3 != \$5" | wc -l)
echo "$common model ticks seen by both, $differing with differing checksums"
[[ $common -ge 10 && $differing == 0 ]] || exit 1
exit 0
'
