# Sourced: vq_registry_state FILE WORK-DIR writes the registry as both
# architectures see it (each view's HKLM\Software\Classes and
# HKCU\Software\Classes, exported by that architecture's reg.exe, one line per
# key and value) into FILE; the two views are read at once. Needs
# wine-arch.sh and winpath.sh beside it, and VQ_WINEPREFIX and VQ_WINE_RUN.
vq_registry_view() {  # ARCH WORK-DIR
  local arch=$1 work=$2 key here
  here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
  for key in 'HKLM\Software\Classes' 'HKCU\Software\Classes'; do
    "$here/wine-arch.sh" "$arch" reg export "$key" "$(vq_winpath "$work/export-$arch.reg")" /y >/dev/null 2>&1 ||
      return 1
    echo "== $arch $key"
    iconv -f UTF-16 -t UTF-8 "$work/export-$arch.reg" | tr -d '\r'
  done
}
vq_registry_state() {  # FILE WORK-DIR
  local file=$1 work=$2 x64
  vq_registry_view x64 "$work" >"$work/x64.view" &
  x64=$!
  vq_registry_view x86 "$work" >"$work/x86.view" || { wait $x64; return 1; }
  wait $x64 || return 1
  cat "$work/x64.view" "$work/x86.view" >"$file"
}
