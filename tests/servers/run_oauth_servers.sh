#!/bin/sh
# Adds to the servers of run_real_servers.sh what the OAuth 2.0 tests ask:
# the authorization server oauth_server.py on https://localhost:8443 (the
# test CA's localhost certificate) and SMTP servers taking only the access
# tokens it issued:
#   5587  STARTTLS required, then AUTH XOAUTH2 OAUTHBEARER
#   5465  TLS from the first byte, AUTH XOAUTH2 OAUTHBEARER
#   5466  TLS from the first byte, AUTH OAUTHBEARER only
#   5525  no encryption, AUTH XOAUTH2 offered in clear (the client must refuse)
# each keeping its mails under secure/<port> and what crossed its wire in
# captures/<port>, as the other secure servers do.
#
#   unshare --net tests/servers/run_real_servers.sh \
#     tests/servers/run_oauth_servers.sh <test program> [args...]
#
# TALVENOR_OAUTH_URL is the server's address, TALVENOR_OAUTH_LOG its
# request log, TALVENOR_OAUTH_BROWSER the browser stand-in.
set -u

here=$(cd "$(dirname "$0")" && pwd)
python=/usr/bin/python3

if [ -z "${TALVENOR_TEST_CA:-}" ]; then
  echo "run it inside run_real_servers.sh" >&2
  exit 2
fi
certs=$(dirname "$TALVENOR_TEST_CA")
. "$here/server_common.sh"
make_work talvenor-oauth

"$python" "$here/oauth_server.py" --cert "$certs/localhost.pem" --key "$certs/localhost.key" \
  --state "$work/tokens.json" --log "$work/requests.log" > "$work/oauth.log" 2>&1 &
started

oauth_smtp() {  # port, options...
  port=$1
  shift
  mkdir -p "$TALVENOR_SECURE_SPOOL/$port"
  "$python" "$here/smtp_server.py" --port "$port" --spool "$TALVENOR_SECURE_SPOOL/$port" \
    --capture "$TALVENOR_CAPTURES/$port" --oauth-tokens "$work/tokens.json" \
    --exclude-auth PLAIN --exclude-auth LOGIN --exclude-auth CRAM-MD5 "$@" > "$work/smtp-$port.log" 2>&1 &
  started
}
oauth_smtp 5587 --cert "$certs/localhost.pem" --key "$certs/localhost.key" --require-starttls
oauth_smtp 5465 --cert "$certs/localhost.pem" --key "$certs/localhost.key" --implicit-tls
oauth_smtp 5466 --cert "$certs/localhost.pem" --key "$certs/localhost.key" --implicit-tls --exclude-auth XOAUTH2
oauth_smtp 5525 --auth-plain-text

for port in 8443 5587 5465 5466 5525; do
  wait_for_listener t "127.0.0.1:$port"
done

export TALVENOR_OAUTH_URL=https://localhost:8443
export TALVENOR_OAUTH_LOG="$work/requests.log"
export TALVENOR_OAUTH_BROWSER="$here/oauth_browser.py"
run_showing_logs "$@"
