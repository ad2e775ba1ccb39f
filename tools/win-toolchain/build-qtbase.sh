#!/bin/sh
# Static, minimal Qt 6.4.2 qtbase (Debian 12 source package qt6-base 6.4.2+dfsg-10) for
# x86_64-w64-mingw32 with the posix-thread MinGW compilers, with Direct2D, DirectWrite and
# DirectWrite 3 on, installed into ${WORK:-/var/tmp/quorvel-win}/qt6-mingw.
# Needs the host Qt 6.4.2 tools (Debian qt6-base-dev-tools) as QT_HOST_PATH=/usr.
#
# With direct2d on, QtGui builds QWindowsDirectWriteFontEngine and QWindowsDirectWriteFontDatabase;
# the windows platform plugin uses that database (platform option fontengine=directwrite) whenever
# directwrite3 is on, so the plugin needs no patch. One patch to QtGui: that font database marks
# colour fonts (COLR/CPAL) as such, as the GDI-based one does, so they are drawn in their colours.
#
# QTBASE_ONLY_GUI=1 (what rebuild.sh uses): $WORK/qt6-mingw already holds the prefix built on Debian 12
# from the same sources with the same compiler and options except direct2d (and the old plugin patch).
# The script checks that the configuration of every other module (their generated config headers,
# qconfig.pri, qmodule.pri) is the prefix's, then compiles only the sources of QtGui and the windows
# platform plugin whose code depends on the change, takes every other object of the two archives
# from the prefix's (Debian's compiler and ar are deterministic: objects compiled here were
# byte-identical to the prefix's), and installs QtGui and the plugin over the prefix.
# Otherwise the whole of qtbase is built and installed.
set -e
HERE=$(cd "$(dirname "$0")" && pwd)
WORK=${WORK:-/var/tmp/quorvel-win}
export WORK
P=$WORK/qt6-mingw
DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=600 install -y mingw-w64 \
  g++-mingw-w64-x86-64-posix wine64 wine ninja-build cmake pkgconf zstd python3 \
  qt6-base-dev qt6-base-dev-tools
if ! grep -qs '^Types: deb-src' /etc/apt/sources.list.d/*.sources; then
  sed 's/^Types: deb$/Types: deb-src/' /etc/apt/sources.list.d/debian.sources > /etc/apt/sources.list.d/debsrc.sources
  apt-get -o DPkg::Lock::Timeout=600 update
fi
mkdir -p "$WORK" && cd "$WORK"
[ -f qt6-base_6.4.2+dfsg-10.dsc ] || apt-get source --download-only qt6-base=6.4.2+dfsg-10
rm -rf "$WORK/qt6-base-6.4.2+dfsg" "$WORK/build-qtbase"
dpkg-source -x qt6-base_6.4.2+dfsg-10.dsc
(cd qt6-base-6.4.2+dfsg && patch -p1 < "$HERE/qtbase-directwrite-colour-fonts.patch")
"$HERE/configure-qtbase.sh"
cd "$WORK/build-qtbase"
grep -q '^#define QT_FEATURE_direct2d 1$' src/gui/qtgui-config_p.h
grep -q '^#define QT_FEATURE_directwrite 1$' src/gui/qtgui-config_p.h
grep -q '^#define QT_FEATURE_directwrite3 1$' src/gui/qtgui-config_p.h

if [ "${QTBASE_ONLY_GUI:-0}" != 1 ]; then
  ninja -j${JOBS:-2}
  cmake --install .
  exit 0
fi

# Only QtGui's configuration may differ from the prefix's (direct2d), nothing else.
I=$P/include
same() { cmp -s "$1" "$2" || { echo "differs from the prefix: $1" >&2; exit 1; }; }
for m in Core:corelib Network:network Widgets:widgets; do
  mod=${m%%:*}; dir=${m#*:}; low=$(echo "$mod" | tr A-Z a-z)
  same src/$dir/qt$low-config.h "$I/Qt$mod/qt$low-config.h"
  same src/$dir/qt$low-config_p.h "$I/Qt$mod/6.4.2/Qt$mod/private/qt$low-config_p.h"
done
same src/gui/qtgui-config.h "$I/QtGui/qtgui-config.h"
same mkspecs/qconfig.pri "$P/mkspecs/qconfig.pri"
same mkspecs/qmodule.pri "$P/mkspecs/qmodule.pri"
diff src/gui/qtgui-config_p.h "$I/QtGui/6.4.2/QtGui/private/qtgui-config_p.h" || true

# The sources whose compiled code depends on direct2d or on the patch: the ones that test the feature
# (no header of QtGui or the plugin does), the two built only with it, and the plugin's
# qwindowsintegration.cpp, which the old prefix had patched.
Q=$WORK/qt6-base-6.4.2+dfsg
tested=$(cd "$Q" && grep -rl --include='*.cpp' --include='*.c' --include='*.h' 'QT_CONFIG(direct2d)\|QT_FEATURE_direct2d' \
  src/gui src/plugins/platforms/windows | sort | tr '\n' ' ')
[ "$tested" = "src/gui/text/windows/qwindowsfontdatabase.cpp src/gui/text/windows/qwindowsfontdatabasebase.cpp " ] || {
  echo "sources testing direct2d: $tested" >&2; exit 1; }
G=src/gui/CMakeFiles/Gui.dir/text/windows
W=src/plugins/platforms/windows/CMakeFiles/QWindowsIntegrationPlugin.dir
changed="$G/qwindowsfontdatabase.cpp.obj $G/qwindowsfontdatabasebase.cpp.obj
  $G/qwindowsfontenginedirectwrite.cpp.obj $G/qwindowsdirectwritefontdatabase.cpp.obj
  $W/qwindowsintegration.cpp.obj"
changed=$(echo $changed)

# CMake's Ninja files order every target after the static libraries it uses (so QtCore would be
# built first); those orderings are dropped here, the code generators they wait for are not.
python3 - <<'PY'
import re
lib = re.compile(r'(\$\{cmake_ninja_workdir\}|.*/build-qtbase/)?lib/libQt6[A-Za-z]+\.a')
out = []
for line in open('build.ninja'):
    m = re.match(r'(build .*?[^$]):( .*)$', line.rstrip('\n')) if line.startswith('build ') else None
    if m:
        line = m.group(1) + ':' + ' '.join(t for t in m.group(2).split(' ') if not lib.fullmatch(t)) + '\n'
    out.append(line)
open('build.ninja', 'w').write(''.join(out))
PY
ninja -j${JOBS:-2} $changed src/gui/meta_types/qt6gui_release_metatypes.json \
  src/gui/preliminary_prl_for_Gui_step2_Release.prl \
  src/plugins/platforms/windows/preliminary_prl_for_QWindowsIntegrationPlugin_step2_Release.prl \
  Gui_resources_1 Gui_resources_2 QWindowsIntegrationPlugin_init \
  QWindowsIntegrationPlugin_resources_1 QWindowsIntegrationPlugin_resources_2

# The archives: the objects in the order CMake links them, the unchanged ones from the prefix's.
archive() { # <archive in the build> <the prefix's archive>
  old=$(mktemp -d)
  (cd "$old" && x86_64-w64-mingw32-ar x "$2")
  objs=$(ninja -t commands "$1" | tail -1 | tr ' ' '\n' | grep '\.obj$')
  for o in $objs; do
    case " $changed " in *" $o "*) continue ;; esac
    mkdir -p "$(dirname "$o")"
    cp "$old/$(basename "$o")" "$o"
  done
  rm -rf "$old"
  rm -f "$1"
  x86_64-w64-mingw32-ar qc "$1" $objs
  x86_64-w64-mingw32-ranlib "$1"
}
archive lib/libQt6Gui.a "$P/lib/libQt6Gui.a"
archive plugins/platforms/libqwindows.a "$P/plugins/platforms/libqwindows.a"
cmake -DCMAKE_INSTALL_PREFIX="$P" -P src/gui/cmake_install.cmake
cmake -DCMAKE_INSTALL_PREFIX="$P" -P src/plugins/platforms/windows/cmake_install.cmake
cp lib/Qt6Gui.prl "$P/lib/"
cp plugins/platforms/qwindows.prl "$P/plugins/platforms/"
