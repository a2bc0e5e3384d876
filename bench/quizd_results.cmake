# The result objects of the registered TessalyLib against a tsquizd process,
# next to the records' own XML work through the registered XML component.
target_link_libraries(bench_${name} PRIVATE tsrecords tsplatform typelib_TessalyLib tsquizservice tstestsupport)
add_dependencies(bench_${name} TsXmlDom TessalyLib tsquizd)
target_compile_definitions(bench_${name} PRIVATE
  TS_XMLDOM_MODULE="$<TARGET_FILE:TsXmlDom>"
  TS_TESSALYLIB_MODULE="$<TARGET_FILE:TessalyLib>")
