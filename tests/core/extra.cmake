# The start-up tests run the built program itself, traced, from a copy of its ready folder.
add_dependencies(test_core quillory quillory_traced)
target_compile_definitions(test_${dir} PRIVATE QUILLORY_TRACED_PROGRAM="$<TARGET_FILE:quillory_traced>")
# libcddb computes disc ids independently of our code; the disc id tests compare against it.
pkg_check_modules(CDDB REQUIRED IMPORTED_TARGET libcddb)
target_link_libraries(test_${dir} PRIVATE PkgConfig::CDDB)
