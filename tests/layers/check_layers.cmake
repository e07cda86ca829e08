# Checks the layer rules over src/ and fails listing every breach:
#   - a file includes a header of a later layer (platform <- db <- utils <- ui <- app);
#   - SQL text or SQLite itself outside src/db;
#   - a widget (a header of a Qt widgets module, or a widget class named in code) outside
#     src/ui and src/app.
# Run by CTest as: cmake -DSOURCE_DIR=<repo> "-DWIDGET_INCLUDE_DIRS=<dir>|<dir>" -P check_layers.cmake
# WIDGET_INCLUDE_DIRS are the include folders of Qt's widgets modules (QtWidgets,
# QtWebEngineWidgets, ...): any header found in one of them is a widget header.
cmake_minimum_required(VERSION 3.25)

if(NOT SOURCE_DIR)
  message(FATAL_ERROR "SOURCE_DIR is not set")
endif()

# Stand-ins for the characters that mean something in a CMake list.
string(ASCII 1 bs)
string(ASCII 2 semi)
string(ASCII 3 lb)
string(ASCII 4 rb)

set(layers platform db utils ui app)
set(widget_layers ui app)

# Headers of Qt's widgets modules, by the names an #include uses.
set(widget_headers "")
string(REPLACE "|" ";" WIDGET_INCLUDE_DIRS "${WIDGET_INCLUDE_DIRS}")
foreach(dir IN LISTS WIDGET_INCLUDE_DIRS)
  if(dir MATCHES "/(Qt[A-Za-z]*Widgets)$" AND IS_DIRECTORY "${dir}")
    set(module "${CMAKE_MATCH_1}")
    list(APPEND widget_headers "${module}")
    file(GLOB names RELATIVE "${dir}" "${dir}/*")
    foreach(name IN LISTS names)
      list(APPEND widget_headers "${name}" "${module}/${name}")
    endforeach()
  endif()
endforeach()
if(NOT widget_headers)
  message(FATAL_ERROR "no Qt widgets include folder among: ${WIDGET_INCLUDE_DIRS}")
endif()
# The print dialogs live in QtPrintSupport beside the printer classes the services use.
foreach(name QAbstractPrintDialog QPageSetupDialog QPrintDialog QPrintPreviewDialog QPrintPreviewWidget)
  list(APPEND widget_headers "${name}" "QtPrintSupport/${name}")
endforeach()

set(widget_class_regex
    "(^|[^A-Za-z0-9_])(QWidget|QApplication|QMainWindow|QDialog|QMessageBox|QLabel|QPushButton|QLineEdit|QComboBox|QFrame|QLayout|QBoxLayout|QVBoxLayout|QHBoxLayout|QGridLayout|QTableWidget|QTreeWidget|QListWidget|QScrollArea|QWebEngineView|QPrintDialog|QFileDialog)([^A-Za-z0-9_]|$)")
set(sql_regex
    "\"([^\"]* )?(SELECT|INSERT INTO|INSERT OR|UPDATE|DELETE FROM|REPLACE INTO|CREATE (TEMP |TEMPORARY |UNIQUE )?(TABLE|INDEX|TRIGGER|VIEW)|ALTER TABLE|DROP (TABLE|INDEX|TRIGGER|VIEW)|PRAGMA|BEGIN|COMMIT|ROLLBACK|VACUUM|ATTACH)( |\"|${semi})")

set(breaches "")
file(GLOB_RECURSE sources RELATIVE "${SOURCE_DIR}" "${SOURCE_DIR}/src/*.cpp" "${SOURCE_DIR}/src/*.h")
list(SORT sources)
foreach(rel IN LISTS sources)
  if(NOT rel MATCHES "^src/([a-z_]+)/")
    continue()
  endif()
  set(layer "${CMAKE_MATCH_1}")
  list(FIND layers "${layer}" rank)
  if(rank LESS 0)
    list(APPEND breaches "${rel}: folder '${layer}' is not a layer")
    continue()
  endif()
  list(FIND widget_layers "${layer}" widgets_allowed)

  # One list element per line: characters that mean something in a CMake list are stood in
  # for first and put back only for the report.
  file(READ "${SOURCE_DIR}/${rel}" text)
  string(REPLACE "\\" "${bs}" text "${text}")
  string(REPLACE ";" "${semi}" text "${text}")
  string(REPLACE "[" "${lb}" text "${text}")
  string(REPLACE "]" "${rb}" text "${text}")
  string(REPLACE "\n" ";" lines "${text}")
  set(number 0)
  foreach(line IN LISTS lines)
    math(EXPR number "${number} + 1")
    set(where "${rel}:${number}")
    if(line MATCHES "^[ \t]*#[ \t]*include[ \t]*\"([a-z_]+)/")
      list(FIND layers "${CMAKE_MATCH_1}" included)
      if(included GREATER rank)
        list(APPEND breaches "${where}: ${layer} includes the later layer ${CMAKE_MATCH_1}: ${line}")
      endif()
    endif()
    if(NOT layer STREQUAL "db")
      if(line MATCHES "^[ \t]*#[ \t]*include[ \t]*[<\"](sqlite3|sqlite3ext)\\.h[>\"]")
        list(APPEND breaches "${where}: SQLite used outside src/db: ${line}")
      elseif(line MATCHES "${sql_regex}")
        list(APPEND breaches "${where}: SQL text outside src/db: ${line}")
      endif()
    endif()
    if(widgets_allowed LESS 0)
      if(line MATCHES "^[ \t]*#[ \t]*include[ \t]*<([^>]+)>")
        list(FIND widget_headers "${CMAKE_MATCH_1}" found)
        if(found GREATER_EQUAL 0)
          list(APPEND breaches "${where}: widget header outside src/ui and src/app: ${line}")
        endif()
      elseif(NOT line MATCHES "^[ \t]*//" AND line MATCHES "${widget_class_regex}")
        list(APPEND breaches "${where}: widget class ${CMAKE_MATCH_2} outside src/ui and src/app: ${line}")
      endif()
    endif()
  endforeach()
endforeach()

list(LENGTH sources checked)
if(breaches)
  list(LENGTH breaches count)
  string(REPLACE ";" "\n  " listing "${breaches}")
  string(REPLACE "${bs}" "\\" listing "${listing}")
  string(REPLACE "${semi}" ";" listing "${listing}")
  string(REPLACE "${lb}" "[" listing "${listing}")
  string(REPLACE "${rb}" "]" listing "${listing}")
  message(FATAL_ERROR "${count} layer rule breach(es) in ${checked} files:\n  ${listing}")
endif()
message(STATUS "Layer rules hold in ${checked} files")
