#!/usr/bin/env bash
# Installs what the build and the tests need and is missing: Debian's -dev
# packages and compilers, then Python build and test tools.
set -euo pipefail

debian_packages=(
  build-essential pkg-config
  libzstd-dev zlib1g-dev libssl-dev uuid-dev libicu-dev
  nlohmann-json3-dev libfmt-dev libgtest-dev
  clang libclang-rt-14-dev
)

missing=()
for p in "${debian_packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if ((${#missing[@]})); then
  echo "installing Debian packages: ${missing[*]}"
  as_root=()
  [ "$(id -u)" = 0 ] || as_root=(sudo)
  "${as_root[@]}" apt-get update -qq
  DEBIAN_FRONTEND=noninteractive "${as_root[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

PY=${PY:-python3}
python_tools=(setuptools wheel scikit-build-core cmake ninja pytest olefile Pillow)
need=()
for t in "${python_tools[@]}"; do
  mod=$t
  case $t in
    scikit-build-core) mod=scikit_build_core ;;
    Pillow) mod=PIL ;;
  esac
  "$PY" -c "import $mod" 2>/dev/null || need+=("$t")
done
# The stable-ABI build needs CMake 3.26 or newer.
if ! "$PY" - <<'PYEOF' 2>/dev/null
import shutil, subprocess, sys
exe = shutil.which("cmake")
out = subprocess.run([exe, "--version"], capture_output=True, text=True).stdout.split()[2]
sys.exit(0 if tuple(int(x) for x in out.split(".")[:2]) >= (3, 26) else 1)
PYEOF
then need+=(cmake); fi
if ((${#need[@]})); then
  echo "installing Python tools: ${need[*]}"
  "$PY" -m pip install -q "${need[@]}"
fi
