# Sourced by the scripts that run Windows programs under 32-bit Wine: `ia32_runs` tells
# whether this machine's kernel runs 32-bit x86 programs at all (Wine's 32-bit side is
# one). Some kernels are built or booted with that emulation off ("32-bit emulation
# disabled" in the kernel log); then no 32-bit Wine can start, whatever is installed.
ia32_runs() {
  [ -e /lib/ld-linux.so.2 ] && /lib/ld-linux.so.2 --version >/dev/null 2>&1
}
