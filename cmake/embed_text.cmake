# Writes OUTPUT, a C++ source defining `std::string_view NAME` in namespace
# NAMESPACE that holds the bytes of INPUT (a text file without the raw-string
# delimiter below).
file(READ "${INPUT}" content)
file(WRITE "${OUTPUT}.tmp"
  "// Generated from ${INPUT_NAME} at build time; do not edit.\n"
  "#include <string_view>\n"
  "namespace ${NAMESPACE} {\n"
  "extern const std::string_view ${NAME};\n"
  "const std::string_view ${NAME} = R\"pwembed(")
file(APPEND "${OUTPUT}.tmp" "${content}")
file(APPEND "${OUTPUT}.tmp" ")pwembed\";\n}\n")
file(RENAME "${OUTPUT}.tmp" "${OUTPUT}")
