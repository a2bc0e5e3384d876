#!/usr/bin/env bash
# cmake --install of this build tree into a temporary prefix: what is where,
# RUNPATHs, the modules registered and used from there, the installed
# headers, and the C++ example host built with find_package and pkg-config.
#   install_tree.sh BUILD LIBDIR EXTRA-COMPILER-FLAGS
build=$1 libdir=$2 flags=$3
source "$(dirname "$0")/common.sh"

prefix=$scratch/prefix
cmake --install "$build" --prefix "$prefix" >/dev/null

for path in bin/tshost bin/tsquizd bin/tsreadersim \
            "$libdir/libtsplatform.so.1" "$libdir/libtsplatform.so" \
            "$libdir/tessaly/libTessalyLib.so" "$libdir/tessaly/libTsScannerLib.so" \
            "$libdir/tessaly/libDextine.so" "$libdir/tessaly/libTsXmlDom.so" "$libdir/tessaly/libTsScripting.so" \
            include/tessaly/platform/com/Activation.h include/tessaly/platform/values/Variant.h \
            include/tessaly/typelib/TessalyLib.h include/tessaly/typelib/TessalyLib.idl \
            include/tessaly/typelib/TsScannerLib.h include/tessaly/typelib/Dextine.h \
            "$libdir/cmake/Tessaly/TessalyConfig.cmake" "$libdir/cmake/Tessaly/TessalyConfigVersion.cmake" \
            "$libdir/pkgconfig/tessaly.pc" \
            share/man/man1/tshost.1.gz share/man/man1/tsquizd.1.gz share/man/man1/tsreadersim.1.gz \
            share/man/man5/tessaly-form.5.gz share/man/man5/tessaly-sheets.5.gz \
            share/doc/tessaly/examples/scripts/sheet_picture.vbs share/doc/tessaly/examples/cpp/grid_host.cpp \
            share/doc/tessaly/copyright; do
  [ -e "$prefix/$path" ] || fail "the installed tree lacks $path"
done
[ ! -e "$prefix/include/tessaly/platform/xml" ] || fail "the XML component's own headers were installed"
check_runpaths "$prefix"

# Every module registered with the installed tshost, and a script run from
# another folder with nothing but the installed tree.
user=$scratch/user.reg system=$scratch/system.reg
for module in "$prefix/$libdir"/tessaly/*.so; do
  in_registries "$user" "$system" "$prefix/bin/tshost" regsvr "$module"
done
expect_contains "$(grep -i InprocServer32 -A1 "$user")" "@=\"$prefix/$libdir/tessaly/libTsScannerLib.so\"" \
  "the registry names the installed module"
out=$(in_registries "$user" "$system" "$prefix/bin/tshost" run "$prefix/share/doc/tessaly/examples/scripts/sheet_picture.vbs")
expect_contains "$out" "Sheet of 6 lines and 12 columns:" "sheet_picture.vbs from the installed tree"

# Each installed header compiles on its own with the installed include folder.
cflags=$(PKG_CONFIG_PATH=$prefix/$libdir/pkgconfig pkg-config --cflags tessaly)
while IFS= read -r header; do
  echo "#include \"${header#"$prefix"/include/tessaly/}\""
done < <(find "$prefix/include/tessaly" -name '*.h') > "$scratch/headers.cpp"
c++ -std=c++20 -fsyntax-only $cflags "$scratch/headers.cpp" || fail "the installed headers do not compile"

expect_host_output() { # OUTPUT HOW
  expect_contains "$1" "interface: a sheet of 6 lines and 12 columns" "$2"
  expect_contains "$1" "  ...###......" "$2"
  expect_contains "$1" "error 0x80020009 (TsScannerLib.TsScannerData.1): Index 7 is not in the list's range [0 to 6]." "$2"
  expect_contains "$1" "late bound: Value(0, 1) failed: error 0x80020009 (TsScannerLib.TsScannerData.1): Line index out of bounds: max=6 index=0" "$2"
  expect_contains "$1" "late bound: LineCount = 6" "$2"
  expect_contains "$1" "late bound: Colour failed: error 0x80020006: The name is not known." "$2"
  expect_contains "$1" "creating TsScannerLib.NoSuchClass failed: error 0x800401F3: The class string is not valid." "$2"
}

# The example host with find_package(Tessaly).
cp -r "$prefix/share/doc/tessaly/examples/cpp" "$scratch/cpp"
cmake -S "$scratch/cpp" -B "$scratch/cpp-cmake" -G Ninja -DCMAKE_PREFIX_PATH="$prefix" \
  -DCMAKE_CXX_FLAGS="$flags" >/dev/null || fail "find_package(Tessaly) did not configure"
cmake --build "$scratch/cpp-cmake" >/dev/null || fail "the example host did not build with find_package"
out=$(in_registries "$user" "$system" "$scratch/cpp-cmake/grid_host") || fail "grid_host (find_package) failed:"$'\n'"$out"
expect_host_output "$out" "grid_host built with find_package"

# The same host with pkg-config and its Makefile.
PKG_CONFIG_PATH="$prefix/$libdir/pkgconfig" make -s -C "$scratch/cpp" CXXFLAGS="-O0 $flags" >/dev/null ||
  fail "the example host did not build with pkg-config"
out=$(in_registries "$user" "$system" "$scratch/cpp/grid_host") || fail "grid_host (pkg-config) failed:"$'\n'"$out"
expect_host_output "$out" "grid_host built with pkg-config"
echo "installed tree, registration, headers and the example host: all as expected"
