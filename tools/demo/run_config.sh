#!/usr/bin/env bash
# Writes the client's configuration for a local run into RESOURCES/general.ini, in place of the shipped one there:
# the login server, the gateway and the media server are the local gateway at HOST; the IM engine talks to the IM
# server program at IM_ADDRESS; the key server is the folder KEY_SERVER. The shipped file's profile key stays, since
# the local gateway enciphers the directory cards' numbers under it.
#   tools/demo/run_config.sh RESOURCES HOST IM_ADDRESS API_KEY SECRET KEY_SERVER
set -euo pipefail
resources=$1
host=$2
im_address=$3
api_key=$4
secret=$5
key_server=$6
profile_key=$(sed -n 's/^profilekey=//p' "$resources/general.ini" | head -n 1)
if [ ${#profile_key} -ne 16 ]; then
  echo "The shipped $resources/general.ini has no 16-character profilekey." >&2
  exit 1
fi
cat >"$resources/general.ini" <<INI
# The local default, written by tools/demo/run_config.sh. The login server, the gateway and the media
# server are the local gateway; the IM engine talks to the IM server program; the encryption SDK and usage
# tracking are stand-ins inside the client process: the key server is a folder every client of this run shares
# (so each reads the others' messages), the usage-tracking address is only recorded. The profile key is the
# shipped one, under which the local gateway enciphers the directory cards' numbers.
[com]
channe=600001
packageName=vonmirgov
dbg=0
env=0
profilekey=$profile_key

[svr0]
orvo=$host
orvoprot=443
gateway=$host
imgo=$im_address
webmeeting=https://$host
helpcenter=
filesvr=$host
fileport=443
filesvrvkp=127.0.0.1
fileportvkp=5672
imdomain=rzrcfbpvrv
impasskey=local-run-im-key
gatewayak=$api_key
gatewaysk=$secret
yqsvr=https://127.0.0.1
yqwp=local-run-yq-key
zvgardsvr=127.0.0.1
zvgardport=443
zvcrypsvr=file://$key_server
zvcrypport=443
INI
