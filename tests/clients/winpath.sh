# Sourced: vq_winpath PATH prints the Windows form of an absolute Unix path
# (Wine's Z: drive is the Unix root).
vq_winpath() {
  local p
  p=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
  printf 'Z:%s' "${p//\//\\}"
}
