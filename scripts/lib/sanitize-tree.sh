# Sourced by the scripts that build the sanitizer tests' tree (clang): a tree another compiler
# configured, as an older checkout's g++ tree, cannot be switched over in place, so it is made anew.
kel_configure_sanitize_tree() {
  local cache=build/sanitize/CMakeCache.txt
  if [ -f "$cache" ] && ! grep -q '^CMAKE_CXX_COMPILER:[A-Z]*=.*clang' "$cache"; then
    rm -rf build/sanitize
  fi
  cmake --preset sanitize >/dev/null
}
