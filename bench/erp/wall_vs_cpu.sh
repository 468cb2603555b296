#!/usr/bin/env bash
# Wall time against CPU time (user + system) of two long database jobs, where time spent
# waiting for the disk shows as wall time above CPU time:
#   - `erpdb create --size N` (default N = 1,000,000 employees; target: wall within 2x CPU);
#   - "Aplicar" of the large database's largest rule set, run the way the module runs it
#     (the purchasing administrator with the role; target: wall within 1.5x CPU).
# Not run by CI: a database of a million employees takes minutes. Files go under TMPDIR.
# Usage: bench/erp/wall_vs_cpu.sh [BUILD_DIR] [N]
set -euo pipefail
build=${1:-build}
size=${2:-1000000}
erpdb="$build/src/erp/erpdb"
dir=$(mktemp -d "${TMPDIR:-/tmp}/wall_vs_cpu_XXXXXX")
trap 'rm -rf "$dir"' EXIT
export ALCADAS_CONFIG="$dir/config.json"
adm="Adm$(head -c 12 /dev/urandom | od -An -tx1 | tr -d ' \n')"
ana="Ana$(head -c 12 /dev/urandom | od -An -tx1 | tr -d ' \n')"
printf 'ADM_COMPRAS=%s\nANALISTA_COMPRAS=%s\n' "$adm" "$ana" >"$dir/pw.txt"

# Runs a command and prints "what: wall W s, CPU C s, wall / CPU R (target T: met|NOT met)".
measure() {
  local what=$1 target=$2 t
  shift 2
  local TIMEFORMAT='%R %U %S'
  t=$({ time "$@" >/dev/null 2>"$dir/err"; } 2>&1) || { cat "$dir/err" >&2; exit 1; }
  awk -v what="$what" -v target="$target" -v t="$t" 'BEGIN {
    split(t, a, " "); cpu = a[2] + a[3]; r = cpu > 0 ? a[1] / cpu : 0;
    printf "%s: wall %.1f s, CPU %.1f s, wall / CPU %.2fx (target %.1fx: %s)\n",
           what, a[1], cpu, r, target, r <= target ? "met" : "NOT met" }'
}

# On a shared machine wall time also grows while the process waits for a core: a job that
# only computes shows how much of the ratio comes from that.
measure "reference: a job without disk writes" 1.0 sh -c 'head -c 300000000 /dev/zero | sha256sum'
measure "erpdb create --size $size" 2.0 "$erpdb" create "$dir/large.db" --size "$size" \
  --passwords-file "$dir/pw.txt"
largest=$(ERPDB_PASSWORD="$adm" "$erpdb" sql "$dir/large.db" --user ADM_COMPRAS --role --json \
  "select id_alcada_wf, count(*) n from korva_ger.alcada_wf_grupo group by id_alcada_wf order by 2 desc" |
  sed -E 's/.*"rows":\[\[([0-9]+),.*/\1/')
[[ $largest =~ ^[0-9]+$ ]] || { echo "no rule set found" >&2; exit 1; }
export ERPDB_PASSWORD="$adm"
measure "Aplicar of rule set $largest" 1.5 "$erpdb" sql "$dir/large.db" --user ADM_COMPRAS \
  --role --bind "id=$largest" "begin korva_ger.pkg_regras_workflow.gerar_regras(:id); end;"
