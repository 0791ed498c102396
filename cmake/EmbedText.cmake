# Writes a C++ source that holds text files as string constants, so that the
# program carries them and needs no data folder at run time:
#
#   cmake -DOUTPUT=out.cpp -DHEADER=name.hpp -DNAMESPACE=ns \
#         -DFILES="kName=path|kOther=path" -P EmbedText.cmake
#
# Each file becomes `constexpr std::string_view kName` in a raw string literal.
set(delimiter "embedded")
set(source "// Made by cmake/EmbedText.cmake from the files named below; edit those.\n")
string(APPEND source "#include \"${HEADER}\"\n\nnamespace ${NAMESPACE} {\n")
string(REPLACE "|" ";" entries "${FILES}")
foreach(entry IN LISTS entries)
  string(REPLACE "=" ";" parts "${entry}")
  list(GET parts 0 name)
  list(GET parts 1 path)
  file(READ "${path}" content)
  string(FIND "${content}" ")${delimiter}\"" clash)
  if(NOT clash EQUAL -1)
    message(FATAL_ERROR "${path} holds the raw string delimiter )${delimiter}\"")
  endif()
  get_filename_component(file_name "${path}" NAME)
  string(APPEND source "\n// ${file_name}\nconst std::string_view ${name} = R\"${delimiter}(${content})${delimiter}\";\n")
endforeach()
string(APPEND source "\n}  // namespace ${NAMESPACE}\n")
file(WRITE "${OUTPUT}.new" "${source}")
file(COPY_FILE "${OUTPUT}.new" "${OUTPUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUTPUT}.new")
