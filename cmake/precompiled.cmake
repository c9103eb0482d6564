# Precompiled headers: the Qt and standard headers that most units include, parsed once per
# layer library and once for the test programs instead of once per unit. Only headers from
# outside the project go here, so that editing our own headers never rebuilds a precompiled
# one. Works with and without ccache (which needs sloppiness pch_defines,time_macros; CMake
# hands the header over with -include, as ccache asks).

# What every layer uses.
set(TALVOREN_PCH_CORE
  <QByteArray> <QCoreApplication> <QDateTime> <QDir> <QFile> <QFileInfo> <QFuture> <QFutureWatcher>
  <QHash> <QJsonArray> <QJsonDocument> <QJsonObject> <QJsonValue> <QList> <QLocale> <QMap> <QObject>
  <QPointer> <QPromise> <QRegularExpression> <QSet> <QString> <QStringList> <QTimer> <QUrl>
  <QtConcurrent/QtConcurrentRun>
  <algorithm> <array> <atomic> <chrono> <cmath> <condition_variable> <deque> <functional> <map> <memory>
  <mutex> <optional> <thread> <utility> <vector>)

# What the interface layer and the programs above it add: widgets and painting.
set(TALVOREN_PCH_WIDGETS
  ${TALVOREN_PCH_CORE}
  <QAbstractButton> <QApplication> <QColor> <QEvent> <QFontMetricsF> <QGuiApplication> <QHBoxLayout>
  <QKeyEvent> <QLabel> <QMenu> <QMouseEvent> <QPainter> <QPainterPath> <QScrollBar> <QTextLayout>
  <QVBoxLayout> <QWidget>)

# What the tests and benchmarks add.
set(TALVOREN_PCH_TESTS
  ${TALVOREN_PCH_WIDGETS}
  <QElapsedTimer> <QProcess> <QSignalSpy> <QTemporaryDir> <QTest>)

# Gives `target` the precompiled headers `headers` for its C++ units.
function(talvoren_precompile target)
  list(TRANSFORM ARGN PREPEND "$<$<COMPILE_LANGUAGE:CXX>:" OUTPUT_VARIABLE wrapped)
  list(TRANSFORM wrapped APPEND ">")
  target_precompile_headers(${target} PRIVATE ${wrapped})
endfunction()

# Gives `target` the precompiled headers `headers`, made by the target named in the variable
# `owner_var` when there is one (their flags must match), else by `target`, which then becomes
# that variable's owner.
macro(talvoren_precompile_shared target owner_var)
  if(${owner_var})
    target_precompile_headers(${target} REUSE_FROM ${${owner_var}})
  else()
    talvoren_precompile(${target} ${ARGN})
    set(${owner_var} ${target})
  endif()
endmacro()

# A target whose files include the moc code of their own classes (each test file, gallery scene
# and benchmark does: `#include "name.moc"`) leaves the mocs_compilation.cpp of AUTOMOC empty.
# Without the precompiled header that unit compiles in no time, where reading the header in
# took seconds for each of them.
function(talvoren_precompile_not_moc_unit target)
  get_target_property(folder ${target} BINARY_DIR)
  set_source_files_properties(${folder}/${target}_autogen/mocs_compilation.cpp PROPERTIES SKIP_PRECOMPILE_HEADERS ON)
endfunction()
