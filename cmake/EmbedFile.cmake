# cmake -DINPUT=<file> -DOUTPUT=<cpp> -DSYMBOL=<name> -P EmbedFile.cmake
# Writes a C++ source defining `std::string_view qm::assets::<name>()` that returns the file's
# bytes exactly (no terminator added, line ends kept).
file(READ "${INPUT}" content HEX)
string(LENGTH "${content}" hex_length)
math(EXPR size "${hex_length} / 2")
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "'\\\\x\\1'," bytes "${content}")
# One line per 32 bytes keeps the generated file readable for compilers and diff tools (CMake's
# regular expressions have no counted repetition, hence the spelled-out pattern).
string(REPEAT "'[^']*'," 32 line_pattern)
string(REGEX REPLACE "(${line_pattern})" "\\1\n    " bytes "${bytes}")
file(WRITE "${OUTPUT}" "// Generated from ${INPUT}; do not edit.\n#include <string_view>\n\nnamespace qm::assets {\n\nstd::string_view ${SYMBOL}() {\n    static constexpr char kBytes[] = {\n    ${bytes}'\\0'};\n    return std::string_view(kBytes, ${size});\n}\n\n}  // namespace qm::assets\n")
