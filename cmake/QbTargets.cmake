# Shared helpers for the project's targets.

# Precompiled headers for the Qt and standard headers almost every file
# includes, built once and shared: a copy of its own in each target held the
# same headers again, about 100 MB apiece with debug information.
add_library(QbPrecompiledHeaders STATIC ${CMAKE_CURRENT_LIST_DIR}/PrecompiledHeaders.cpp)
target_link_libraries(QbPrecompiledHeaders PRIVATE Qt6::Core)
target_precompile_headers(QbPrecompiledHeaders PRIVATE
    <QString>
    <QByteArray>
    <QList>
    <optional>
    <string>
    <vector>)

function(qb_precompile target)
    target_precompile_headers(${target} REUSE_FROM QbPrecompiledHeaders)
endfunction()

# One GoogleTest executable per module, registered with CTest test by test;
# TEST_PROPERTIES (a label, a time-out) are given to each of its tests.
function(qb_add_test_executable name)
    cmake_parse_arguments(ARG "" "" "SOURCES;LIBRARIES;TEST_PROPERTIES" ${ARGN})
    add_executable(${name} ${ARG_SOURCES})
    target_link_libraries(${name} PRIVATE ${ARG_LIBRARIES} GTest::gtest GTest::gmock GTest::gtest_main)
    target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/tests/Support)
    target_compile_definitions(${name} PRIVATE QB_TEST_DATA_DIR="${CMAKE_CURRENT_SOURCE_DIR}/data"
                                                QB_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
    qb_precompile(${name})
    include(GoogleTest)
    # Parameterised cases carry names of their own; CTest keeps those rather
    # than appending each parameter's printed bytes. Recognition reads alike
    # on one thread, and tests running side by side each starting a thread
    # per core only slow one another down.
    gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 NO_PRETTY_VALUES TRUE
                         PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen;OMP_WAIT_POLICY=PASSIVE;OMP_THREAD_LIMIT=1"
                                    ${ARG_TEST_PROPERTIES})
endfunction()
