#!/bin/sh
# A small campaign through a real one-node Slurm cluster: written and
# submitted with `optrun campaign slurm --submit`, then every run's summary
# checked. Exit 77 (skipped) when Slurm is not installed.
set -eu

optrun=${1:?usage: slurm_campaign_test.sh OPTRUN}
here=$(cd "$(dirname "$0")" && pwd)

for program in slurmctld slurmd munged sbatch squeue; do
    if ! command -v "$program" >/dev/null 2>&1 && [ ! -x "/usr/sbin/$program" ]; then
        echo "skipped: $program is not installed (Debian packages slurm-wlm and munge)"
        exit 77
    fi
done
PATH=$PATH:/usr/sbin

work=$(mktemp -d /tmp/slurm-campaign-XXXXXX)
cleanup() {
    "$here/one_node_cluster.sh" stop "$work/cluster" || true
    rm -rf "$work"
}
trap cleanup EXIT INT TERM

"$here/one_node_cluster.sh" start "$work/cluster"
export SLURM_CONF="$work/cluster/slurm.conf"

cat >"$work/small.toml" <<TOML
name = "slurm-small"
seeds = "1-3"
[defaults]
length = 8
alpha = 1
mu = 1
lambda = 1
maxgen = 100
[[grid]]
selector = ["semo", "femo"]
TOML

cd "$work"
"$optrun" campaign slurm small.toml --dir "$work/c" --runs-per-task 2 --submit
grep -q '^#SBATCH --array=0-2$' "$work/c/campaign.sbatch"

# Wait for the array to leave the queue.
tries=0
while [ -n "$(squeue -h -o %i 2>/dev/null)" ]; do
    tries=$((tries + 1))
    if [ "$tries" -gt 240 ]; then
        echo "the job array did not finish in 2 minutes" >&2
        squeue >&2 || true
        exit 1
    fi
    sleep 0.5
done

"$optrun" campaign collect "$work/c"
done_runs=$(grep -c ',done,generation limit,100,' "$work/c/campaign.csv" || true)
if [ "$done_runs" != 6 ]; then
    echo "expected 6 finished runs, found $done_runs:" >&2
    cat "$work/c/campaign.csv" >&2
    cat "$work"/c/slurm/*.out >&2 || true
    exit 1
fi
# Submitting again schedules nothing.
"$optrun" campaign slurm small.toml --dir "$work/c" --runs-per-task 2 --submit | grep -q 'nothing to submit'
echo "slurm campaign: 6 runs done"
