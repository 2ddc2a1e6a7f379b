# A private X server for a test, shared by the end-to-end harness and the
# key-table check. Source it, then: xvfb_start DIR [WxHxD]. It sets DISPLAY
# and XVFB_PID, and leaves the server's output in DIR/xvfb.log. XVFB_ARGS
# adds arguments of the server's, such as "-extension MIT-SHM" for a server
# that shares no memory with its clients, as over a network.
#
# -displayfd lets the server pick a free display number itself: it claims
# the number by binding the abstract socket, which only one server can hold.
#
# -noreset: an X server resets when its last client leaves, and a reset
# drops every connection still waiting for its setup reply. A test's short
# clients (xdotool, xwininfo, xdpyinfo) come and go all the time while the
# game connects, so without it the game now and then "could not connect".
xvfb_start() {
  local dir="$1" size="${2:-1024x768x24}" i
  # shellcheck disable=SC2086 # XVFB_ARGS is a list of arguments
  Xvfb -displayfd 3 -screen 0 "$size" -nolisten tcp -noreset ${XVFB_ARGS:-} 3>"$dir/display" >"$dir/xvfb.log" 2>&1 &
  XVFB_PID=$!
  for i in $(seq 200); do
    [ -s "$dir/display" ] && break
    kill -0 "$XVFB_PID" 2>/dev/null || break
    sleep 0.05
  done
  if [ ! -s "$dir/display" ]; then
    echo "Xvfb did not start: $(cat "$dir/xvfb.log")" >&2
    return 1
  fi
  export DISPLAY=":$(head -n1 "$dir/display")"
}

# Whether the server is still running, for failure messages.
xvfb_alive() { [ -n "${XVFB_PID:-}" ] && kill -0 "$XVFB_PID" 2>/dev/null; }

# Whether a pid is still a child of this shell: once a job has ended and
# been reaped, its pid may already belong to another test's process.
xvfb_own_child() { [ "$(awk '/^PPid:/ {print $2}' "/proc/$1/status" 2>/dev/null)" = "$$" ]; }

xvfb_stop() {
  if [ -n "${XVFB_PID:-}" ] && xvfb_own_child "$XVFB_PID"; then
    kill "$XVFB_PID" 2>/dev/null || true
  fi
}
