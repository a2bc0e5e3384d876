#!/usr/bin/env bash
# The Debian packages made by CPack from this build tree (libtsplatform1,
# tessaly, tessaly-dev): their control fields and dependencies, their files,
# tessaly's maintainer scripts run against the extracted tree (register, port
# mappings kept, unregister, purge), and lintian.
#   debian_package.sh BUILD LIBDIR
build=$1 libdir=$2
source "$(dirname "$0")/common.sh"

cpack -G DEB --config "$build/CPackConfig.cmake" -B "$scratch/out" >"$scratch/cpack.log" 2>&1 ||
  fail "cpack failed: $(cat "$scratch/cpack.log")"
library=$(ls "$scratch"/out/libtsplatform1_*.deb)
deb=$(ls "$scratch"/out/tessaly_*.deb)
dev=$(ls "$scratch"/out/tessaly-dev_*.deb)
version=$(dpkg-deb -f "$deb" Version)

# Control fields; the dependencies come from the libraries actually linked,
# and the packages of one build depend on each other at exactly its version.
for package in "$library" "$deb" "$dev"; do
  [ "$(dpkg-deb -f "$package" Version)" = "$version" ] || fail "$package has another version"
done
depends=$(dpkg-deb -f "$library" Depends)
for needed in libc6 libstdc++6 libffi8; do
  expect_contains "$depends" "$needed" "libtsplatform1's Depends"
done
[[ "$depends" != *tessaly* ]] || fail "the library depends on the programs: $depends"
depends=$(dpkg-deb -f "$deb" Depends)
for needed in "libtsplatform1 (= $version)" libc6 libstdc++6 libxml2 libcurl4 libsqlite3-0 libmicrohttpd12 libssl3; do
  expect_contains "$depends" "$needed" "tessaly's Depends"
done
[[ "$depends" != *tessaly-dev* ]] || fail "the programs depend on the headers: $depends"
depends=$(dpkg-deb -f "$dev" Depends)
for needed in "tessaly (= $version)" "libtsplatform1 (= $version)"; do
  expect_contains "$depends" "$needed" "tessaly-dev's Depends"
done

# Files: each package what it is for; nothing in /etc (the registry is made
# at installation), nothing outside /usr.
expect_files() { # PACKAGE PATH...
  local contents path
  contents=$(dpkg-deb -c "$1" | awk '{print $6}')
  for path in "${@:2}"; do
    grep -qxF -- "$path" <<<"$contents" || fail "$(basename "$1") lacks $path"
  done
  ! grep -v '^\./usr/' <<<"$contents" | grep -qv '^\./$' || fail "files outside /usr: $(grep -v '^\./usr/' <<<"$contents")"
}
expect_absent() { # PACKAGE PATTERN WHAT
  ! dpkg-deb -c "$1" | awk '{print $6}' | grep -qE -- "$2" || fail "$(basename "$1") holds $3"
}
expect_files "$library" "./usr/$libdir/libtsplatform.so.1" ./usr/share/doc/libtsplatform1/copyright \
  ./usr/share/doc/libtsplatform1/changelog.Debian.gz
expect_absent "$library" '/bin/|/include/|libtsplatform\.so$|/tessaly/' "more than the library"
expect_files "$deb" ./usr/bin/tshost ./usr/bin/tsquizd ./usr/bin/tsreadersim \
  "./usr/$libdir/tessaly/libTessalyLib.so" "./usr/$libdir/tessaly/libTsScannerLib.so" \
  "./usr/$libdir/tessaly/libDextine.so" "./usr/$libdir/tessaly/libTsXmlDom.so" \
  "./usr/$libdir/tessaly/libTsScripting.so" ./usr/bin/tsstation ./usr/share/tsstation/web/index.html \
  ./usr/lib/systemd/system/tsquizd.service ./usr/share/man/man1/tshost.1.gz ./usr/share/man/man5/tessaly-form.5.gz \
  ./usr/share/doc/tessaly/copyright ./usr/share/doc/tessaly/changelog.Debian.gz \
  ./usr/share/doc/tessaly/examples/scripts/sheet_picture.vbs
expect_absent "$deb" 'libtsplatform|/include/|/cmake/|pkgconfig' "the library or development files"
expect_files "$dev" ./usr/include/tessaly/typelib/TsScannerLib.h ./usr/include/tessaly/typelib/TsScannerLib.idl \
  ./usr/include/tessaly/platform/com/Activation.h "./usr/$libdir/libtsplatform.so" \
  "./usr/$libdir/cmake/Tessaly/TessalyConfig.cmake" "./usr/$libdir/pkgconfig/tessaly.pc" \
  ./usr/share/doc/tessaly-dev/copyright
expect_absent "$dev" '/bin/|libtsplatform\.so\.|/tessaly/lib' "programs or libraries"

# The library package: ldconfig by trigger, the shlibs entry hosts depend on.
library_control=$scratch/library-control
dpkg-deb -e "$library" "$library_control"
expect_contains "$(cat "$library_control/triggers")" "activate-noawait ldconfig" "triggers"
expect_contains "$(cat "$library_control/shlibs")" "libtsplatform 1 libtsplatform1" "shlibs"

# Installing all three: one tree.
control=$scratch/control root=$scratch/root
dpkg-deb -e "$deb" "$control"
for package in "$library" "$deb" "$dev"; do
  dpkg-deb -x "$package" "$root"
done
for script in postinst prerm postrm; do
  [ -x "$control/$script" ] || fail "$script is missing or not executable"
  sh -n "$control/$script" || fail "$script is not valid sh"
done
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

# Lintian: no errors and no warnings; the packages' overrides say why.
lintian --fail-on error,warning "$library" "$deb" "$dev" >"$scratch/lintian.log" 2>&1 ||
  fail "lintian: $(cat "$scratch/lintian.log")"
! grep -qE '^[EW]:' "$scratch/lintian.log" || fail "lintian: $(cat "$scratch/lintian.log")"
echo "packages' contents, dependencies, maintainer scripts and lintian: all as expected"
