#!/usr/bin/env bash
# Fails when any given object or program holds a fused multiply-add, naming
# the file, the function and the instruction. The rules are compiled with
# -ffp-contract=off so that a * b + c rounds twice on every machine; a fused
# instruction rounds once, and the game would then differ between machines
# (ARM compilers fuse by default; x86 ones do once FMA is enabled).
#   check_no_fma.sh OBJDUMP FILE...
# A file holding no machine code (an object built for link-time optimisation,
# whose code is made only at the link) is passed over; so the linked program
# must be among the files, and at least one file must hold code.
set -euo pipefail
objdump=$1
shift

code_files=0
ir_files=()
failed=0
for file in "$@"; do
  # Prints each fused instruction as FUNCTION<tab>INSTRUCTION, then the count
  # of instructions seen.
  if ! report=$("$objdump" -d -C --no-show-raw-insn "$file" 2>/dev/null | awk '
    /^[0-9a-f]+ <.*>:$/ { fn = substr($0, index($0, "<") + 1); sub(/>:$/, "", fn); next }
    match($0, /^ *[0-9a-f]+:[ \t]+/) {
      insn = substr($0, RLENGTH + 1)
      split(insn, word, /[ \t]+/)
      n++
      # x86: vfmadd*, vfmsub*, vfnmadd*, vfnmsub* (FMA3 and FMA4);
      # aarch64: fmadd, fmsub, fnmadd, fnmsub, vector fmla/fmls (and the
      # widening fmlal/fmlsl), SVE fmad/fmsb/fnmla/fnmls/fnmad/fnmsb.
      if (word[1] ~ /^vfn?m(add|sub)/ || word[1] ~ /^fn?m(add|sub)$/ || word[1] ~ /^fn?(mla|mls|mad|msb)[a-z0-9]*$/) {
        gsub(/[ \t]+/, " ", insn)
        print fn "\t" insn
      }
    }
    END { print "instructions\t" n + 0 }') || [ "$(printf '%s\n' "$report" | tail -n 1 | cut -f 2)" -eq 0 ]; then
    ir_files+=("$(basename "$file")")
    continue
  fi
  code_files=$((code_files + 1))
  hits=$(printf '%s\n' "$report" | sed '$d')
  if [ -n "$hits" ]; then
    failed=1
    echo "FUSED MULTIPLY-ADD in $file ($(printf '%s\n' "$hits" | wc -l) instructions):" >&2
    printf '%s\n' "$hits" | head -n 20 | while IFS=$'\t' read -r fn insn; do
      echo "  $insn    in $fn" >&2
    done
  fi
done

if [ ${#ir_files[@]} -gt 0 ]; then
  echo "link-time IR only, checked as linked: ${ir_files[*]}"
fi
if [ "$code_files" -eq 0 ]; then
  echo "none of the files holds machine code: nothing was checked" >&2
  exit 1
fi
if [ "$failed" -ne 0 ]; then
  echo "the rules must be compiled with -ffp-contract=off (CMakeLists.txt): a fused multiply-add rounds once" \
    "where the rules round twice" >&2
  exit 1
fi
echo "no fused multiply-add (files with machine code checked: $code_files)"
