# Build-time guard: the core library must never reach for widgets.
file(GLOB_RECURSE sources "${CORE_DIR}/*.h" "${CORE_DIR}/*.cpp")
foreach(f ${sources})
    file(STRINGS "${f}" lines REGEX "^[ \t]*#[ \t]*include[ \t]*[<\"](QtWidgets/|QtGui/|QWidget|QApplication|QMessageBox|QDialog|QMainWindow|QPushButton|QLabel)")
    if(lines)
        message(FATAL_ERROR "${f}: the core library must not include widget or GUI headers:\n${lines}")
    endif()
endforeach()
