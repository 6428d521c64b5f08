#!/usr/bin/env bash
# Builds the Debian package from a build tree with cpack, installs it with dpkg
# into an empty root (no container: dpkg --root with chroot-less scripts), runs
# the installed programs from there, and purges it again.
#   deb_install_test.sh BUILD_DIR
set -euo pipefail
build=$(cd "$1" && pwd)
work=$(mktemp -d "${TMPDIR:-/tmp}/delva-deb.XXXXXX")
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

# --- build the package
(cd "$build" && cpack -G DEB -B "$work/out" >"$work/cpack.log" 2>&1) || { cat "$work/cpack.log"; fail "cpack -G DEB"; }
deb=$(find "$work/out" -maxdepth 1 -name '*.deb' | head -n 1)
[ -n "$deb" ] || fail "cpack made no .deb"
echo "package: $(basename "$deb")"

# --- what it holds and depends on
contents=$(dpkg-deb --contents "$deb" | awk '{print $6}')
for f in ./usr/bin/delvasoft ./usr/bin/delva ./usr/bin/kaldor-sim \
         ./usr/include/filters.h \
         ./usr/share/delvasoft/eeprom.dat ./usr/share/delvasoft/channels.cfa ./usr/share/delvasoft/FCODES.TXT \
         ./usr/share/man/man1/delva.1.gz ./usr/share/man/man1/kaldor-sim.1.gz \
         ./usr/share/applications/delvasoft.desktop ./usr/share/icons/hicolor/scalable/apps/delvasoft.svg; do
    grep -qxF "$f" <<<"$contents" || fail "the package lacks $f"
done
grep -qE '^\./usr/lib/([a-z0-9_-]+/)?libfilters\.so$' <<<"$contents" || fail "the package lacks libfilters.so"
grep -qE '^\./usr/lib/([a-z0-9_-]+/)?pkgconfig/filters\.pc$' <<<"$contents" || fail "the package lacks filters.pc"
if [ -f "$build/share/delvasoft/help/index.html" ]; then
    grep -qxF ./usr/share/delvasoft/help/index.html <<<"$contents" || fail "the package lacks the help pages"
fi
depends=$(dpkg-deb --field "$deb" Depends)
echo "depends: $depends"
for d in libc6 libqt6core6 libpcap0.8 qt6-qpa-plugins; do
    grep -q "$d" <<<"$depends" || fail "Depends lacks $d (shlibdeps)"
done
control=$(dpkg-deb --ctrl-tarfile "$deb" | tar -t)
grep -qx './postinst' <<<"$control" || fail "no postinst"

# --- install into an empty root
root="$work/root"
mkdir -p "$root/var/lib/dpkg/info" "$root/var/lib/dpkg/updates" "$root/var/lib/dpkg/triggers"
: >"$root/var/lib/dpkg/status"
dpkg_root() {
    dpkg --root="$root" --log="$work/dpkg.log" --force-not-root --force-script-chrootless \
         --force-depends "$@"
}
dpkg_root -i "$deb" >"$work/install.log" 2>&1 || { cat "$work/install.log"; fail "dpkg -i"; }
cat "$work/install.log"
dpkg_root -s delvasoft | grep -q '^Status: install ok installed' || fail "not installed"

# The capabilities, or the postinst's message saying why not.
if command -v getcap >/dev/null && [ "$(id -u)" -eq 0 ]; then
    for p in delvasoft delva; do
        caps=$(getcap "$root/usr/bin/$p" || true)
        if ! grep -q 'cap_net_admin,cap_net_raw[+=]ep' <<<"$caps"; then
            grep -q "could not give .*/$p" "$work/install.log" || fail "$p has no capabilities and no message said why"
        fi
    done
fi

# --- the installed programs, with a fresh home
home="$work/home"
mkdir -p "$home"
export HOME="$home" XDG_DATA_HOME="$home/data" XDG_CONFIG_HOME="$home/config" QT_QPA_PLATFORM=offscreen
unset LD_LIBRARY_PATH
# The programs load the library installed beside them, not one from the build.
for p in delvasoft delva; do
    lib=$(ldd "$root/usr/bin/$p" | awk '$1 == "libfilters.so" {print $3}')
    case "$(realpath -m "${lib:-none}")" in
        "$(realpath "$root")"/usr/lib/*) ;;
        *) ldd "$root/usr/bin/$p"; fail "$p does not load the installed libfilters.so (${lib:-not found})" ;;
    esac
done
version=$("$root/usr/bin/delva" --version)
echo "version: $version"
pkgver=$(dpkg-deb --field "$deb" Version)
[ "$version" = "delva ${pkgver%%-*}" ] || fail "delva --version says '$version', the package is $pkgver"
for p in kaldor-sim delvasoft; do
    [ "$(env -u DISPLAY -u WAYLAND_DISPLAY "$root/usr/bin/$p" --version)" = "$p ${pkgver%%-*}" ] || fail "$p --version"
done
# Another program builds against the installed library through pkg-config.
pcdir=$(dirname "$(find "$root/usr/lib" -name filters.pc | head -n 1)")
flags=$(PKG_CONFIG_PATH="$pcdir" pkg-config --cflags --libs filters) || fail "pkg-config filters"
printf '#include <filters.h>\nint main(void) { HFILTERLIST l = FilterListCreate(); int n = FilterListGetSize(l);\n  FilterListDestroy(l); return n; }\n' >"$work/use.c"
libdir=$(PKG_CONFIG_PATH="$pcdir" pkg-config --variable=libdir filters)
# shellcheck disable=SC2086
cc "$work/use.c" $flags -Wl,-rpath,"$libdir" -o "$work/use" || fail "a program does not build with pkg-config filters"
"$work/use" || fail "a program built against the installed libfilters.so does not run"
man_text=$(gzip -dc "$root/usr/share/man/man1/delva.1.gz")
grep -q '^\.TH DELVA 1' <<<"$man_text" || fail "delva.1 is no man page"

"$root/usr/bin/delva" probe --simulator >"$work/probe.out" 2>"$work/probe.err" || {
    cat "$work/probe.out" "$work/probe.err"; fail "delva probe --simulator from the installed package"; }
cat "$work/probe.out"
grep -q '^channel 0: samples=' "$work/probe.out" || fail "probe printed no channel"
# The settings folder was filled from the installed defaults.
cmp -s "$root/usr/share/delvasoft/eeprom.dat" "$home/data/DELVASoft/eeprom.dat" ||
    fail "the settings folder did not get the installed eeprom.dat"

# --- remove: nothing of the package stays
dpkg_root -P delvasoft >"$work/remove.log" 2>&1 || { cat "$work/remove.log"; fail "dpkg -P"; }
left=$(cd "$root" && find . -mindepth 1 -not -path './var' -not -path './var/lib' -not -path './var/lib/dpkg' \
        -not -path './var/lib/dpkg/*' | sort)
[ -z "$left" ] || fail "left behind after purge: $left"
echo "deb_install_test: 1 passed, 0 failed"
