# Sourced by the scripts that start Qt programs. Without a runtime folder (a bare login, a
# container, a job started by cron) Qt warns "XDG_RUNTIME_DIR not set" and falls back to a
# folder under /tmp; a private one (made by mktemp, mode 0700) is set instead and removed
# when the script ends.
if [ -z "${XDG_RUNTIME_DIR:-}" ] || [ ! -d "$XDG_RUNTIME_DIR" ]; then
  XDG_RUNTIME_DIR=$(mktemp -d "${TMPDIR:-/tmp}/runtime-XXXXXX")
  export XDG_RUNTIME_DIR
  trap 'rm -rf "$XDG_RUNTIME_DIR"' EXIT
fi
