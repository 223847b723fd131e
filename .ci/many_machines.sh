#!/usr/bin/env bash
# The README's run across machines, for real: GNU parallel sends each container to one of two
# "machines", runs skavn there and brings its folder and listing back, with the statuses in
# its job log. The machines are two names for an sshd that this script starts on 127.0.0.1,
# with a host key, a client key and a port of its own, and stops again; it reads no
# configuration of this machine's ssh and changes none. The containers' names hold blanks and
# quotes; one of them is damaged. The returned trees must be those of a run on this machine,
# and the job log must hold each run's status.
set -euo pipefail
cd "$(dirname "$0")/.."

source .ci/install.sh
install_missing parallel rsync openssh-server openssh-client python3

skavn="$PWD/build/default/skavn"
if [[ ! -x "$skavn" ]]; then
  cmake --preset default > /dev/null
  cmake --build --preset default --target skavn > /dev/null
fi

work="$(mktemp -d)"
sshd_pid=""
had_parallel=1
stop() {
  if [[ -n "$sshd_pid" ]]; then kill "$sshd_pid" 2> /dev/null || true; fi
  if ((!had_parallel)); then rmdir "$job_folders" ~/.parallel 2> /dev/null || true; fi
  rm -rf "$work"
}
trap stop EXIT

# The sshd: its own keys and port, logins only with the client key made here; the commands it
# runs find skavn's folder on their path. parallel keeps its own files in a folder of its own;
# on the machines it makes each job's folder in ~/.parallel/tmp, of which --cleanup must leave
# nothing, and this removes those folders after if they were not there before.
mkdir "$work/parallel"
export PARALLEL_HOME="$work/parallel"
job_folders=~/.parallel/tmp
if [[ -d ~/.parallel ]]; then had_parallel=1; else had_parallel=0; fi
ssh-keygen -q -t ed25519 -N '' -f "$work/host_key"
ssh-keygen -q -t ed25519 -N '' -f "$work/client_key"
cp "$work/client_key.pub" "$work/authorized_keys"
port="$(python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')"
cat > "$work/sshd_config" <<CONFIG
ListenAddress 127.0.0.1
Port $port
HostKey $work/host_key
AuthorizedKeysFile $work/authorized_keys
PidFile $work/sshd.pid
PermitRootLogin prohibit-password
PasswordAuthentication no
KbdInteractiveAuthentication no
UsePAM no
StrictModes no
SetEnv PATH=$(dirname "$skavn"):/usr/local/bin:/usr/bin:/bin
CONFIG
# sshd wants its privilege separation folder.
mkdir -p /run/sshd
/usr/sbin/sshd -D -e -f "$work/sshd_config" 2> "$work/sshd.log" &
sshd_pid=$!

# Two machine names for it, in a client configuration of its own.
echo "[127.0.0.1]:$port $(cut -d ' ' -f 1,2 "$work/host_key.pub")" > "$work/known_hosts"
for machine in machine-one machine-two; do
  cat >> "$work/ssh_config" <<CONFIG
Host $machine
  HostName 127.0.0.1
  Port $port
  User $(id -un)
  IdentityFile $work/client_key
  IdentitiesOnly yes
  UserKnownHostsFile $work/known_hosts
  StrictHostKeyChecking yes
  BatchMode yes
CONFIG
done
printf '%s\n' 2/machine-one 2/machine-two > "$work/machines"
for attempt in $(seq 50); do
  if ssh -F "$work/ssh_config" machine-one true 2> /dev/null; then break; fi
  if ((attempt == 50)); then
    cat "$work/sshd.log"
    exit 1
  fi
  sleep 0.1
done

started="$(date +%s)"
# The containers: the sample, real files from other producers, and a damaged one, under names
# with blanks, quotes and a leading dash.
mkdir -p "$work/run/containers"
cd "$work/run"
cp "$OLDPWD/examples/sample.msi" "containers/sample one.msi"
cp "$OLDPWD/tests/data/corpus/wixl-minimal.msi" "containers/it's \"quoted\".msi"
cp "$OLDPWD/tests/data/corpus/lo-writer-calc-object.doc" "containers/two  blanks.doc"
cp "$OLDPWD/tests/data/corpus/poi-msg-like.msg" "containers/-dash \$HOME.msg"
head -c 3000 "$OLDPWD/examples/sample.msi" > "containers/cut short.msi"

# The README's recipe. rsync from 3.2.4 on no longer lets the remote shell split its
# arguments, and parallel quotes names for that shell: RSYNC_OLD_ARGS=1 keeps the two agreed.
# parallel's rsync options with -t added keep the files' times, which skavn takes from the
# container.
containers=(containers/*)
RSYNC_OLD_ARGS=1 PARALLEL_RSYNC_OPTS=-rlDzRt parallel --ssh "ssh -F $work/ssh_config" --sshloginfile "$work/machines" --workdir ... \
  --transferfile {} --return 'out/{/.}' --return 'out/{/.}.listing' --cleanup \
  --joblog jobs.txt \
  'mkdir -p out && skavn {} out/{/.} > out/{/.}.listing' ::: "${containers[@]}" || true

# The same runs here.
mkdir local
expected_status=()
for container in "${containers[@]}"; do
  name="$(basename "$container")"
  name="${name%.*}"
  status=0
  "$skavn" "$container" "local/$name" > "local/$name.listing" || status=$?
  expected_status+=("$status")
done

failures=0
if ! diff -r local out; then
  echo "many machines: the returned trees differ from a local run"
  failures=1
fi
# The files that got a time from their container (the others keep the time they were written
# at, earlier than this script's start): the returned ones must have it too.
# times_in <tree>: those files' times in <tree>.
times_in() {
  (cd local && find . -type f ! -newermt "@$started" -printf '%P\0') |
    (cd "$1" && xargs -0 -r stat -c '%n %.Y' 2>&1) | LC_ALL=C sort
}
if [[ -z "$(times_in local)" ]] || ! diff <(times_in local) <(times_in out); then
  echo "many machines: the returned files' times differ from a local run"
  failures=1
fi
# Job log: a header, then one line per job, tab-separated: Seq Host Starttime JobRuntime Send
# Receive Exitval Signal Command.
cat jobs.txt
used_machines="$(tail -n +2 jobs.txt | cut -f 2 | sort -u | paste -sd ' ')"
if [[ "$used_machines" != "machine-one machine-two" ]]; then
  echo "many machines: the jobs ran on '$used_machines', not on both machines"
  failures=1
fi
# Job N is the Nth container.
for seq in "${!containers[@]}"; do
  logged="$(awk -F '\t' -v seq=$((seq + 1)) '$1 == seq {print $7}' jobs.txt)"
  if [[ "$logged" != "${expected_status[$seq]}" ]]; then
    echo "many machines: ${containers[$seq]}: the job log has status '$logged', a local run ${expected_status[$seq]}"
    failures=1
  fi
done
# No job leaves its folder, the container sent or the tree made on the machines.
if [[ -n "$(find "$job_folders" -mindepth 1 -maxdepth 1 2> /dev/null)" ]]; then
  echo "many machines: the machines keep the jobs' folders"
  failures=1
fi
if ((failures)); then exit 1; fi
echo "many machines: ${#containers[@]} containers on two machines give the trees and statuses of a local run"
