# Sourced by the scripts that take Debian's packages from the repositories this machine's apt
# uses, and keep what they make in the cache folder.

# The cache folder: $KEL_CACHE, else ~/.cache/kelmatlab.
kel_cache="${KEL_CACHE:-$HOME/.cache/kelmatlab}"

# Prints one line in <format> (apt-get indextargets' fields) for each of apt's package indexes of
# Debian repositories, narrowed by further "Field: value" filters. apt knows its indexes only from
# its lists, which fresh images remove: with none, the lists are read again once.
kel_debian_indextargets() {
  local format="$1" out
  shift
  out=$(apt-get indextargets --format "$format" 'Origin: Debian' 'Identifier: Packages' "$@")
  if [ -z "$out" ]; then
    echo "$(basename "$0"): apt has no package lists yet: apt-get update" >&2
    apt-get update >&2 || echo "$(basename "$0"): apt-get update failed" >&2
    out=$(apt-get indextargets --format "$format" 'Origin: Debian' 'Identifier: Packages' "$@")
  fi
  [ -z "$out" ] || printf '%s\n' "$out"
}

# The Debian mirror of apt's first Debian repository (not the security one); empty when none.
kel_debian_mirror() {
  kel_debian_indextargets '$(REPO_URI)' 'Label: Debian' | sed -n 1p
}

# kel_fetch_source <source package> <version> <dest>: unpacks Debian's source package of that
# version (its patches applied) into <dest>, through an apt configuration of its own in the cache
# folder: the source entries of the Debian repositories this machine's apt already uses, so
# nothing of the system's configuration changes. Quick when <dest> is already made. apt's output
# goes to <dest>.log, shown whole when it fails.
kel_fetch_source() {
  local package="$1" version="$2" dest="$3" apt_dir="$kel_cache/apt" log="$3.log"
  [ -f "$dest/made" ] && return 0
  mkdir -p "$apt_dir/lists/partial" "$apt_dir/archives/partial" "$(dirname "$dest")"
  kel_debian_indextargets '$(REPO_URI) $(RELEASE) $(COMPONENT)' |
    sort -u | while read -r uri release component; do
      echo "deb-src [signed-by=/usr/share/keyrings/debian-archive-keyring.gpg] $uri $release $component"
    done >"$apt_dir/sources.list"
  if [ ! -s "$apt_dir/sources.list" ]; then
    echo "$(basename "$0"): apt names no Debian repository to take the source of $package from" >&2
    return 1
  fi
  local apt_opts=(-o "Dir::Etc::SourceList=$apt_dir/sources.list" -o Dir::Etc::SourceParts=/dev/null
    -o "Dir::State::Lists=$apt_dir/lists" -o "Dir::Cache=$apt_dir" -o APT::Sandbox::User=root)
  local fetch="$dest.fetch"
  rm -rf "$fetch" && mkdir -p "$fetch"
  # The lists are read again only when this version is not in them yet.
  if ! (cd "$fetch" && apt-get "${apt_opts[@]}" source --download-only "$package=$version") >"$log" 2>&1; then
    apt-get "${apt_opts[@]}" update >>"$log" 2>&1 || true
  fi
  rm -rf "$fetch" && mkdir -p "$fetch"
  if ! (cd "$fetch" && apt-get "${apt_opts[@]}" source "$package=$version") >>"$log" 2>&1; then
    echo "$(basename "$0"): could not fetch the source of $package $version; the log:" >&2
    cat "$log" >&2
    return 1
  fi
  rm -rf "$dest"
  mv "$fetch"/*/ "$dest"
  rm -rf "$fetch"
  touch "$dest/made"
}
