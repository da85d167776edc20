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
