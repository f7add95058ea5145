# Writes the build time of one executable into OUT: run as a build step each time the
# executable is linked anew (see tq_stamp_build_time). SOURCE_DATE_EPOCH wins when set.
string(TIMESTAMP seconds "%s" UTC)
file(WRITE "${OUT}" "// Written by the build: the time at which this executable was built.\n"
  "#include <QtGlobal>\nnamespace tq {\nextern const qint64 buildTimeStamp;\n"
  "const qint64 buildTimeStamp = ${seconds};\n} // namespace tq\n")
