# Precompiled headers, for the sanitizer build above all: its compiles are the slowest there
# are (the instrumentation), and a quarter of each one went to parsing the same Qt headers again.
# Only headers from outside the project go in, so that editing one of ours never rebuilds all.
option(TAMSOREL_PCH "Precompile the Qt and standard headers most files include" OFF)

set(TAMSOREL_PCH_APP_HEADERS
  <algorithm> <chrono> <functional> <memory> <optional> <utility>
  <QApplication> <QByteArray> <QColor> <QDateTime> <QDir> <QFile> <QFileInfo> <QHash>
  <QHBoxLayout> <QJsonArray> <QJsonDocument> <QJsonObject> <QJsonValue> <QKeyEvent> <QLabel>
  <QList> <QNetworkReply> <QObject> <QPainter> <QPainterPath> <QPointer> <QPushButton> <QSet>
  <QStandardPaths> <QString> <QStringList> <QTimer> <QToolButton> <QVBoxLayout> <QWidget>
  <QCoroTask> <QCoroSignal>)
set(TAMSOREL_PCH_TEST_HEADERS ${TAMSOREL_PCH_APP_HEADERS}
  <QBuffer> <QLineEdit> <QSignalSpy> <QTemporaryDir> <QTest>)

# Without a time stamp in the header, ccache can tell when a compile that used it is unchanged.
set(TAMSOREL_PCH_OPTIONS $<$<CXX_COMPILER_ID:Clang>:SHELL:-Xclang -fno-pch-timestamp>)

# Gives TARGET the precompiled headers of its kind (APP or TEST) when they are on.
function(tamsorel_precompile target kind)
  if(TAMSOREL_PCH AND NOT APPLE)
    target_precompile_headers(${target} PRIVATE ${TAMSOREL_PCH_${kind}_HEADERS})
    target_compile_options(${target} PRIVATE ${TAMSOREL_PCH_OPTIONS})
  endif()
endfunction()

# Lets TARGET use the headers precompiled for FROM (same compile flags and definitions).
function(tamsorel_precompile_reuse target from)
  if(TAMSOREL_PCH AND NOT APPLE)
    target_precompile_headers(${target} REUSE_FROM ${from})
    target_compile_options(${target} PRIVATE ${TAMSOREL_PCH_OPTIONS})
  endif()
endfunction()

# ccache caches compiles that use a precompiled header only when told that the header's
# definitions and time macros are accounted for (clang writes no time stamp into it, see above).
if(TAMSOREL_PCH AND TAMSOREL_CCACHE AND CMAKE_CXX_COMPILER_LAUNCHER STREQUAL TAMSOREL_CCACHE)
  set(CMAKE_CXX_COMPILER_LAUNCHER ${CMAKE_COMMAND} -E env CCACHE_SLOPPINESS=pch_defines,time_macros
      ${TAMSOREL_CCACHE})
endif()
