# The normal user that tests run as (sourced by scripts/desktop and scripts/as-test-user).
# As root it is the dedicated user parlivo-test; otherwise it is the invoking user, and nothing switches.

TEST_USER_NAME=parlivo-test

test_user_is_switched() { [[ $(id -u) -eq 0 ]]; }

# Creates the user once: a home of its own, no password (locked), no login shell. Safe to run concurrently.
test_user_ensure() {
  test_user_is_switched || return 0
  id -u "$TEST_USER_NAME" >/dev/null 2>&1 && return 0
  useradd --create-home --user-group --shell /usr/sbin/nologin --comment "Parlivo tests" "$TEST_USER_NAME" \
    || id -u "$TEST_USER_NAME" >/dev/null 2>&1
}

# Lets the user pass through every folder above DIR (a checkout under /root, say) to reach the build and the
# test data: where a folder is closed to it, an access-control entry grants it passage alone (x, no listing).
test_user_reach() {
  test_user_is_switched || return 0
  local path dir=/ part
  path=$(realpath "$1")
  IFS=/ read -ra parts <<< "${path#/}"
  for part in "" "${parts[@]}"; do
    [[ -n "$part" ]] && dir="${dir%/}/$part"
    if ! setpriv --reuid="$TEST_USER_NAME" --regid="$TEST_USER_NAME" --init-groups test -x "$dir"; then
      echo "scripts/desktop: letting $TEST_USER_NAME pass through $dir (setfacl -m u:$TEST_USER_NAME:x)" >&2
      setfacl -m "u:$TEST_USER_NAME:x" "$dir"
    fi
  done
}

# Gives DIR (made here) to the user: home/, runtime/ (its XDG_RUNTIME_DIR), tmp/, and a copy of the X
# server's cookie (the display's own authority file is readable by its owner only).
test_user_prepare_dir() {
  local dir=$1
  mkdir -p -m 700 "$dir/home" "$dir/runtime" "$dir/tmp"
  chmod 700 "$dir"
  if test_user_is_switched && [[ -n "${DISPLAY:-}" && -r "${XAUTHORITY:-}" ]]; then
    install -m 600 /dev/null "$dir/Xauthority"
    xauth -q -f "$XAUTHORITY" nextract - "$DISPLAY" | xauth -q -f "$dir/Xauthority" nmerge -
  fi
  if test_user_is_switched; then
    chown -R "$TEST_USER_NAME:$TEST_USER_NAME" "$dir"
  fi
}

# Sets TEST_USER_PREFIX to the command prefix that runs a program as the user with the folders of DIR
# (prepared above); empty when nothing switches. Every part of it execs the next, so a program started in
# the background with it keeps the pid in $!. The program keeps no privilege.
test_user_prefix() {
  local dir=$1
  TEST_USER_PREFIX=()
  test_user_is_switched || return 0
  TEST_USER_PREFIX=(setpriv --reuid="$TEST_USER_NAME" --regid="$TEST_USER_NAME"
    --init-groups -- env -u XDG_CONFIG_HOME -u XDG_DATA_HOME -u XDG_CACHE_HOME -u XDG_STATE_HOME -u MAIL
    HOME="$dir/home" USER="$TEST_USER_NAME" LOGNAME="$TEST_USER_NAME" XDG_RUNTIME_DIR="$dir/runtime"
    TMPDIR="$dir/tmp")
  if [[ -f "$dir/Xauthority" ]]; then
    TEST_USER_PREFIX+=(XAUTHORITY="$dir/Xauthority")
  fi
}
