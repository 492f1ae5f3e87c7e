# Schemas compiled by protoc at build time, never committed: for each folder of .proto files a
# descriptor set <target>.pb (with its imports, as the Lua `pb` module loads it) and a static
# library <target> of the C++ classes libprotobuf generates. The descriptor set's path is the
# compile definition <TARGET>_DESCRIPTORS of everything that links the library.
find_package(Protobuf REQUIRED)

function(kelmora_proto_library target proto_dir)
  file(GLOB protos CONFIGURE_DEPENDS ${proto_dir}/*.proto)
  set(out ${CMAKE_CURRENT_BINARY_DIR}/${target})
  set(generated)
  foreach(proto ${protos})
    get_filename_component(stem ${proto} NAME_WE)
    list(APPEND generated ${out}/${stem}.pb.cc ${out}/${stem}.pb.h)
  endforeach()
  add_custom_command(
    OUTPUT ${out}/${target}.pb ${generated}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${out}
    COMMAND protobuf::protoc -I ${proto_dir} -I ${Protobuf_INCLUDE_DIRS} --include_imports --descriptor_set_out=${out}/${target}.pb
            --cpp_out=${out} ${protos}
    DEPENDS ${protos}
    COMMENT "protoc: ${target}"
    VERBATIM)
  list(FILTER generated INCLUDE REGEX "\\.cc$")
  add_library(${target} STATIC ${generated} ${out}/${target}.pb)
  target_include_directories(${target} SYSTEM PUBLIC ${out})
  target_link_libraries(${target} PUBLIC protobuf::libprotobuf)
  target_compile_options(${target} PRIVATE -w)  # generated code
  set_target_properties(${target} PROPERTIES UNITY_BUILD OFF)  # its files define the same helpers
  string(TOUPPER ${target} upper)
  target_compile_definitions(${target} PUBLIC ${upper}_DESCRIPTORS="${out}/${target}.pb")
endfunction()
