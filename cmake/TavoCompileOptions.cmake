# One interface target carries the compiler settings for every target of the tree.
add_library(tavo_options INTERFACE)
target_compile_features(tavo_options INTERFACE cxx_std_20)
target_compile_options(tavo_options INTERFACE -Wall -Wextra -pedantic -Wno-missing-field-initializers)
target_compile_definitions(tavo_options INTERFACE
    QT_NO_CONTEXTLESS_CONNECT
    QT_NO_FOREACH
    QT_USE_QSTRINGBUILDER
    QT_NO_URL_CAST_FROM_STRING)

if(TAVO_SANITIZE)
    target_compile_options(tavo_options INTERFACE -fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
    target_link_options(tavo_options INTERFACE -fsanitize=address,undefined)
endif()

# tavo_add_library(name SOURCES ... DEPENDS ...): one static library per source folder.
function(tavo_add_library name)
    cmake_parse_arguments(ARG "" "" "SOURCES;DEPENDS" ${ARGN})
    add_library(${name} STATIC ${ARG_SOURCES})
    target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
    target_link_libraries(${name} PUBLIC tavo_options ${ARG_DEPENDS})
endfunction()
