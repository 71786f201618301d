# Sourced by tools/run.sh and tools/demo/run_second_client.sh, so that every client of a run gets the same
# environment whichever terminal starts it. Pages render through Qt WebEngine here; the tests keep the in-process
# backend. As root the engine runs without its sandbox, and then loads only the client's own content and the
# local gateway.
export VONMIR_WEB_BACKEND=${VONMIR_WEB_BACKEND:-webengine}
if [ "$(id -u)" -eq 0 ]; then
  export QTWEBENGINE_DISABLE_SANDBOX=1 VONMIR_WEBENGINE_TRUSTED_HOSTS=${VONMIR_WEBENGINE_TRUSTED_HOSTS:-127.0.0.1}
fi
