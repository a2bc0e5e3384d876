#!/usr/bin/env bash
# The Debian package made by CPack from this build tree: its control fields
# and dependencies, its files, its maintainer scripts run against the
# extracted tree (register, port mappings kept, unregister, purge), and
# lintian.
#   debian_package.sh BUILD LIBDIR
build=$1 libdir=$2
source "$(dirname "$0")/common.sh"

cpack -G DEB --config "$build/CPackConfig.cmake" -B "$scratch/out" >"$scratch/cpack.log" 2>&1 ||
  fail "cpack failed: $(cat "$scratch/cpack.log")"
deb=$(ls "$scratch"/out/tessaly_*.deb)

# Control fields; the dependencies come from the libraries actually linked.
[ "$(dpkg-deb -f "$deb" Package)" = tessaly ] || fail "package name"
depends=$(dpkg-deb -f "$deb" Depends)
for library in libc6 libstdc++6 libffi8 libxml2 libcurl4 libsqlite3-0 libmicrohttpd12 libssl3; do
  expect_contains "$depends" "$library" "Depends"
done
[[ "$depends" != *tessaly* ]] || fail "the package depends on itself: $depends"

# Files: the programs, the platform library, the modules in their folder;
# nothing in /etc (the registry is made at installation).
contents=$(dpkg-deb -c "$deb" | awk '{print $6}')
for path in ./usr/bin/tshost ./usr/bin/tsquizd ./usr/bin/tsreadersim \
            "./usr/$libdir/libtsplatform.so.1" "./usr/$libdir/tessaly/libTessalyLib.so" \
            "./usr/$libdir/tessaly/libTsScannerLib.so" "./usr/$libdir/tessaly/libDextine.so" \
            "./usr/$libdir/tessaly/libTsXmlDom.so" "./usr/$libdir/tessaly/libTsScripting.so" \
            ./usr/include/tessaly/typelib/TsScannerLib.h \
            "./usr/$libdir/cmake/Tessaly/TessalyConfig.cmake" "./usr/$libdir/pkgconfig/tessaly.pc" \
            ./usr/share/man/man1/tshost.1.gz ./usr/share/man/man5/tessaly-form.5.gz \
            ./usr/share/doc/tessaly/copyright ./usr/share/doc/tessaly/changelog.Debian.gz \
            ./usr/share/doc/tessaly/examples/scripts/sheet_picture.vbs; do
  grep -qxF -- "$path" <<<"$contents" || fail "the package lacks $path"
done
! grep -v '^\./usr/' <<<"$contents" | grep -qv '^\./$' || fail "files outside /usr: $(grep -v '^\./usr/' <<<"$contents")"

control=$scratch/control root=$scratch/root
dpkg-deb -e "$deb" "$control"
dpkg-deb -x "$deb" "$root"
for script in postinst prerm postrm; do
  [ -x "$control/$script" ] || fail "$script is missing or not executable"
  sh -n "$control/$script" || fail "$script is not valid sh"
done
expect_contains "$(cat "$control/triggers")" "activate-noawait ldconfig" "triggers"
expect_contains "$(cat "$control/shlibs")" "libtsplatform 1 tessaly" "shlibs"
check_runpaths "$root"
modules=$(cd "$root/usr/$libdir/tessaly" && ls)
for module in $modules; do
  expect_contains "$(cat "$control/postinst")" "$module" "postinst registers every module"
done

# The maintainer scripts against the extracted tree ($DPKG_ROOT), as dpkg runs them.
system=$root/etc/tessaly/registry.reg user=$scratch/home/.config/tessaly/registry.reg
tshost=$root/usr/bin/tshost
run_script() { DPKG_ROOT=$root sh "$control/$1" "${@:2}"; }
run_script postinst configure
[ -f "$system" ] || fail "postinst made no system registry"
for module in $modules; do
  expect_contains "$(cat "$system")" "@=\"$root/usr/$libdir/tessaly/$module\"" "postinst registered $module"
done
out=$(in_registries "$user" "$system" "$tshost" run "$root/usr/share/doc/tessaly/examples/scripts/sheet_picture.vbs")
expect_contains "$out" "Sheet of 6 lines and 12 columns:" "a script against the installed registry"

# An administrator's port mapping survives re-registration (an upgrade) and
# removal; a user's own mapping overrides it.
in_registries "$system" /dev/null "$tshost" ports COM7=/dev/ttyUSB3 >/dev/null
run_script prerm upgrade 1.0.0-1
run_script postinst configure 1.0.0-1
expect_contains "$(in_registries "$user" "$system" "$tshost" ports)" "COM7 = /dev/ttyUSB3" "the system's port mapping"
in_registries "$user" "$system" "$tshost" ports COM7=/dev/ttyACM0 >/dev/null
expect_contains "$(in_registries "$user" "$system" "$tshost" ports COM7)" "COM7 = /dev/ttyACM0" "the user's port mapping"
rm -f "$user"

# Removal: the modules unregistered, the mapping kept; purge: nothing left.
run_script prerm remove
run_script postrm remove
[ -f "$system" ] || fail "remove deleted the system registry"
! grep -qiE "InprocServer32|\\{[0-9A-F]{8}-|TsScannerLib|TessalyLib|Dextine|TsXmlDom|Scripting" "$system" || fail "prerm left registrations:"$'\n'"$(cat "$system")"
expect_contains "$(cat "$system")" '"COM7"="/dev/ttyUSB3"' "the port mapping after removal"
if out=$(in_registries "$user" "$system" "$tshost" run "$root/usr/share/doc/tessaly/examples/scripts/sheet_picture.vbs" 2>&1); then
  fail "a script still found the unregistered modules"
fi
expect_contains "$out" "TsScannerLib.TsScannerData" "the failure names the class"
run_script postrm purge
[ ! -e "$root/etc/tessaly" ] || fail "purge left $(ls -A "$root/etc/tessaly")"

# Lintian: no errors (warnings are for people to read).
lintian --fail-on error --suppress-tags-from-file /dev/null "$deb" >"$scratch/lintian.log" 2>&1 ||
  fail "lintian: $(cat "$scratch/lintian.log")"
echo "package contents, dependencies, maintainer scripts and lintian: all as expected"
