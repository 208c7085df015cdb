# Shared settings for every target of the project.

# Implicit conversions between char* and QString are where a text-search tool
# gets its encoding bugs; the compiler refuses them everywhere.
function(quarrow_target_defaults target)
    target_compile_definitions(${target} PRIVATE
        QT_NO_CAST_FROM_ASCII
        QT_NO_CAST_TO_ASCII
        QT_NO_URL_CAST_FROM_STRING
        QT_NO_FOREACH
        QT_NO_KEYWORDS)
    target_compile_options(${target} PRIVATE -Wall -Wextra -Wno-unused-parameter)
endfunction()

# quarrow_precompile_qt(TARGET [WIDGETS])
# Precompiles the Qt and standard headers most sources of a large target
# include: parsing them is most of a source file's compile time. Sources still
# include what they use and build the same without it (QUARROW_PCH=OFF).
option(QUARROW_PCH "Precompile the common Qt headers of the larger targets" ON)
function(quarrow_precompile_qt target)
    cmake_parse_arguments(ARG "WIDGETS" "" "" ${ARGN})
    if(NOT QUARROW_PCH)
        return()
    endif()
    set(headers <QByteArray> <QString> <QStringList> <QStringView> <QRegularExpression>
        <QHash> <QFile> <algorithm> <functional> <map> <memory> <optional> <vector>)
    if(ARG_WIDGETS)
        list(APPEND headers <QApplication> <QWidget> <QPainter> <QTreeView> <QHeaderView>
            <QLineEdit> <QPushButton> <QCheckBox> <QRadioButton> <QComboBox> <QLabel>)
    endif()
    target_precompile_headers(${target} PRIVATE ${headers})
    # ccache caches a compile that uses a precompiled header only with this.
    if(QUARROW_CCACHE AND CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
        target_compile_options(${target} PRIVATE -fpch-preprocess)
    endif()
endfunction()

# quarrow_test(NAME SOURCES... [LIBS libs...] [LABELS labels...] [GUI | EVENTS])
# One test executable linking the libraries it tests; each GoogleTest case
# becomes its own CTest entry. GUI tests get a QApplication, EVENTS tests a
# QCoreApplication (an event loop without widgets).
function(quarrow_test name)
    cmake_parse_arguments(ARG "GUI;EVENTS" "" "SOURCES;LIBS;LABELS" ${ARGN})
    add_executable(${name} ${ARG_SOURCES} ${ARG_UNPARSED_ARGUMENTS})
    quarrow_target_defaults(${name})
    set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
    if(ARG_GUI)
        target_sources(${name} PRIVATE ${PROJECT_SOURCE_DIR}/tests/support/gui_main.cpp)
        target_link_libraries(${name} PRIVATE GTest::gtest)
    elseif(ARG_EVENTS)
        target_sources(${name} PRIVATE ${PROJECT_SOURCE_DIR}/tests/support/events_main.cpp)
        target_link_libraries(${name} PRIVATE GTest::gtest)
    else()
        target_link_libraries(${name} PRIVATE GTest::gtest_main)
    endif()
    target_link_libraries(${name} PRIVATE ${ARG_LIBS} quarrow_testsupport)
    set(labels core)
    if(ARG_LABELS)
        set(labels ${ARG_LABELS})
    endif()
    gtest_discover_tests(${name}
        PROPERTIES LABELS "${labels}"
            ENVIRONMENT "QT_QPA_PLATFORM=offscreen;XDG_CONFIG_HOME=${CMAKE_BINARY_DIR}/tests/xdg-config"
        DISCOVERY_TIMEOUT 60)
endfunction()

# Adds every sub-folder of the current source folder that has a CMakeLists.txt.
function(quarrow_add_subdirectories)
    file(GLOB entries LIST_DIRECTORIES true ${CMAKE_CURRENT_SOURCE_DIR}/*)
    foreach(dir ${entries})
        if(IS_DIRECTORY ${dir} AND EXISTS ${dir}/CMakeLists.txt)
            add_subdirectory(${dir})
        endif()
    endforeach()
endfunction()
