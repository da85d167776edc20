# Sourced by the host tests: builds link-host.c into <folder>/host, writes a compressed session
# with the project's sample writer as <folder>/session.tlz (only the compressed one: the open
# expands it) and makes <folder>/work for the opens' work folders.
#   make_host_fixture <C compiler> <repository root> <make-sample-session> <folder>
make_host_fixture() {
  local cc="$1" root="$2" writer="$3" folder="$4"
  "$cc" -std=c99 -Wall -Wextra -Werror -I"$root" "$root/export/tests/link-host.c" -o "$folder/host" \
    -Wl,--export-dynamic -ldl
  "$writer" "$folder" session >/dev/null
  rm "$folder/session.tlm"
  mkdir "$folder/work"
}
