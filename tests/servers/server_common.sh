# What the run_*_servers.sh scripts share; sourced, not run.
#
#   . "$here/server_common.sh"
#   make_work talvenor-servers        # $work, removed with the servers at exit
#   some_server ... &
#   started                           # the server is stopped at exit
#   wait_for_listener t 127.0.0.1:25
#   run_showing_logs <test program> [args...]

# A fresh work folder in $work; at exit every started server is stopped
# and waited for, then the folder goes.
make_work() {  # name
  work=$(mktemp -d "/tmp/$1.XXXXXX") || exit 1
  pids=""
  trap stop_servers EXIT
  trap 'exit 1' INT TERM
}

stop_servers() {
  for pid in $pids; do kill "$pid" 2>/dev/null; done
  for pid in $pids; do wait "$pid" 2>/dev/null; done
  rm -rf "$work"
}

# Notes the process just put in the background as a server to stop at exit.
started() {
  pids="$pids $!"
}

# Waits up to 10 s for a listener, else shows the servers' logs and ends.
wait_for_listener() {  # t (TCP) or u (UDP), address:port
  i=0
  while ! ss -ln"$1" | grep -q "$2 "; do
    i=$((i + 1))
    if [ "$i" -gt 200 ]; then
      echo "nothing listens on $2" >&2
      cat "$work"/*.log >&2 2>/dev/null
      exit 1
    fi
    sleep 0.05
  done
}

# Runs the test program; when it fails, the servers' logs follow its output.
# Ends the script with the program's status.
run_showing_logs() {  # command [args...]
  "$@"
  status=$?
  if [ "$status" -ne 0 ]; then
    for log in "$work"/*.log; do
      echo "--- $log" >&2
      cat "$log" >&2
    done
  fi
  exit "$status"
}
