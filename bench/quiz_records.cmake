# Quiz and quiz-list loads and the question look-ups, on the records and the
# registered XML document component.
target_link_libraries(bench_${name} PRIVATE tsrecords)
add_dependencies(bench_${name} TsXmlDom)
target_compile_definitions(bench_${name} PRIVATE TS_XMLDOM_MODULE="$<TARGET_FILE:TsXmlDom>")
