# Real-mode DOS programs: C++ and .S compiled by the host g++ with -m16,
# linked flat at 0400h and wrapped in an MZ header by tools/mzwrite.

set(DOS_CXX_FLAGS
  -m16 -march=i386 -Oz -std=c++20 -ffreestanding -fno-exceptions -fno-rtti
  -fno-asynchronous-unwind-tables -fno-pic -fno-pie -fno-stack-protector
  -fcf-protection=none -fno-threadsafe-statics -fomit-frame-pointer
  -mregparm=3 -mpreferred-stack-boundary=2 -ffunction-sections -fdata-sections
  -flto -malign-data=abi
  -fno-builtin -Wall -Wextra -Wno-missing-field-initializers -Wno-array-bounds -Werror=return-type)
# The launcher's sizes (README, tools/figures.sh) and the code its asm
# steers were measured with this compiler; another one may lay out the code
# otherwise, larger or smaller.
set(DOS_MEASURED_COMPILER "Debian 12's g++ 12.2.0")
execute_process(COMMAND ${CMAKE_CXX_COMPILER} --version OUTPUT_VARIABLE DOS_COMPILER_VERSION ERROR_QUIET)
string(REGEX REPLACE "\n.*" "" DOS_COMPILER_VERSION "${DOS_COMPILER_VERSION}")
# tools/figures.sh repeats the note.
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_EQUAL 12.2.0
   AND DOS_COMPILER_VERSION MATCHES "Debian 12\\.2\\.0")
  set(DOS_COMPILER_NOTE "" CACHE INTERNAL "")
  message(STATUS "DOS programs: ${DOS_COMPILER_VERSION}, the compiler the sizes were measured with")
else()
  set(DOS_COMPILER_NOTE "note: the launcher's sizes were measured with ${DOS_MEASURED_COMPILER}; this build uses\
 ${CMAKE_CXX_COMPILER_ID} ${CMAKE_CXX_COMPILER_VERSION} (${DOS_COMPILER_VERSION}), whose sizes may differ" CACHE INTERNAL "")
  message(NOTICE "${DOS_COMPILER_NOTE}")
endif()

# What the launcher's resize keeps behind its last resident byte: it keeps
# (L + DOS_RESIZE_EXTRA) / 16 + 1 paragraphs, L that byte's offset from 0400h. The
# resize (launcher/main.cpp), the linker script's check of what must lie
# below the block (cmake/dos.ld), the MZ writer's report and tools/figures.sh
# all take it from here.
# Not all slack: the PSP's 256 bytes and the 1,024-byte stack area are in
# it, which leaves 220 bytes of slack behind the last resident byte.
set(DOS_RESIZE_EXTRA 1500)
list(APPEND DOS_CXX_FLAGS -DDOS_RESIZE_EXTRA=${DOS_RESIZE_EXTRA})
set(DOS_ASM_FLAGS -m16 -Wa,--noexecstack)
set(DOS_LDSCRIPT ${CMAKE_SOURCE_DIR}/cmake/dos.ld)
set(DOS_OUT ${CMAKE_BINARY_DIR}/dos)
file(MAKE_DIRECTORY ${DOS_OUT})
# Every DOS program, for the tests that run them.
add_custom_target(dos_programs ALL)

# Near calls: cmake/near/as, found through -B, makes every near call and
# return 16-bit (callw/retw) in the .S files of a NEAR library and in the
# code a NEAR program's link generates (LTO: the C++ of every library). The
# .S files say calll/retl where they meet C++, so one source serves both.
set(DOS_NEAR_FLAGS -B${CMAKE_SOURCE_DIR}/cmake/near/)

# dos_objects(NAME [NEAR] SOURCES...): an object library built for real mode.
# A library with .S files is built for one convention; without them its
# objects are LTO code that follows the program's.
function(dos_objects NAME)
  cmake_parse_arguments(P "NEAR" "" "" ${ARGN})
  add_library(${NAME} OBJECT ${P_UNPARSED_ARGUMENTS})
  set(asm ${DOS_ASM_FLAGS})
  if(P_NEAR)
    list(APPEND asm ${DOS_NEAR_FLAGS})
  endif()
  target_compile_options(${NAME} PRIVATE
    $<$<COMPILE_LANGUAGE:CXX>:${DOS_CXX_FLAGS}>
    $<$<COMPILE_LANGUAGE:ASM>:${asm}>)
  target_include_directories(${NAME} PRIVATE ${CMAKE_SOURCE_DIR})
  set(calls ANY)
  foreach(s ${P_UNPARSED_ARGUMENTS})
    if(s MATCHES "\\.S$")
      set(calls FAR)
      if(P_NEAR)
        set(calls NEAR)
        set_source_files_properties(${s} PROPERTIES OBJECT_DEPENDS ${CMAKE_SOURCE_DIR}/cmake/near/as)
      endif()
    endif()
  endforeach()
  set_target_properties(${NAME} PROPERTIES DOS_CALLS ${calls})
endfunction()

# dos_program(NAME FILE OBJECTS objlib... [SP hex] [NEAR [STACKS budget...]
#             [PASS_THROUGHS entry:most...]] [BUDGET paras] [FIT] [EXCLUDE_FROM_ALL])
# Links the object libraries into build/dos/FILE; NEAR: with near calls;
# FIT: the header asks DOS for just the block the program keeps.
# The link of a NEAR program fails when tools/linkcheck finds a 32-bit call
# or return, a function that reads an argument from the stack, or a stack
# of STACKS (ENTRY:FLOOR:RESERVE) deeper than its budget, or a pass-through
# of PASS_THROUGHS longer than its most; the MZ writer fails when the
# resident part passes BUDGET paragraphs.
function(dos_program NAME)
  cmake_parse_arguments(P "NEAR;FIT;EXCLUDE_FROM_ALL" "FILE;SP;BUDGET" "OBJECTS;STACKS;PASS_THROUGHS" ${ARGN})
  set(want FAR)
  set(link "")
  set(check "")
  if(P_NEAR)
    set(want NEAR)
    set(link ${DOS_NEAR_FLAGS})
    set(check COMMAND linkcheck ${DOS_OUT}/${NAME}.elf ${DOS_OUT}/${NAME}.map)
    foreach(s ${P_STACKS})
      list(APPEND check --stack ${s})
    endforeach()
    foreach(s ${P_PASS_THROUGHS})
      list(APPEND check --pass-through ${s})
    endforeach()
  endif()
  if(NOT P_SP)
    set(P_SP 3F2)
  endif()
  set(fit "")
  if(P_FIT)
    set(fit --fit)
  endif()
  if(P_BUDGET)
    list(APPEND fit --budget ${P_BUDGET})
  endif()
  set(objs "")
  foreach(lib ${P_OBJECTS})
    get_target_property(calls ${lib} DOS_CALLS)
    if(NOT calls STREQUAL ANY AND NOT calls STREQUAL want)
      message(FATAL_ERROR "${NAME}: ${lib} has ${calls} calls, the program ${want} ones")
    endif()
    list(APPEND objs $<TARGET_OBJECTS:${lib}>)
  endforeach()
  set(elf ${DOS_OUT}/${NAME}.elf)
  set(bin ${DOS_OUT}/${NAME}.bin)
  add_custom_command(
    OUTPUT ${DOS_OUT}/${P_FILE}
    BYPRODUCTS ${DOS_OUT}/${NAME}.size
    # nothing of an earlier link stays when this one fails
    COMMAND ${CMAKE_COMMAND} -E rm -f ${DOS_OUT}/${P_FILE} ${DOS_OUT}/${NAME}.size
    # Linked through the driver so that -flto optimises the whole program.
    COMMAND ${CMAKE_CXX_COMPILER} ${DOS_CXX_FLAGS} ${link} -nostdlib -static -no-pie
            -Wl,--gc-sections,--no-warn-rwx-segments,--build-id=none,-T,${DOS_LDSCRIPT},-Map,${DOS_OUT}/${NAME}.map
            -Wl,--defsym,resident_extra=${DOS_RESIZE_EXTRA}
            -o ${elf} ${objs}
    ${check}
    COMMAND objcopy -O binary ${elf} ${bin}
    COMMAND mzwrite ${bin} ${DOS_OUT}/${P_FILE} --sp ${P_SP} --extra ${DOS_RESIZE_EXTRA} --symbols ${elf} ${fit}
            --report ${DOS_OUT}/${NAME}.size
    DEPENDS ${objs} ${P_OBJECTS} mzwrite linkcheck ${DOS_LDSCRIPT} ${CMAKE_SOURCE_DIR}/cmake/near/as
    COMMAND_EXPAND_LISTS
    VERBATIM)
  if(P_EXCLUDE_FROM_ALL)
    add_custom_target(${NAME} DEPENDS ${DOS_OUT}/${P_FILE})
  else()
    add_custom_target(${NAME} ALL DEPENDS ${DOS_OUT}/${P_FILE})
    add_dependencies(dos_programs ${NAME})
  endif()
endfunction()

# dos_layer_check(NAME objlib...): a step of the build, target NAME, that
# fails when an object of the libraries uses a symbol of a layer above its
# own (tools/layercheck.h). It reads copies of the objects built without
# LTO, whose symbols are what the code really references, asm text
# included; the list it reads is NAME.txt in the build tree.
function(dos_layer_check NAME)
  set(cxx ${DOS_CXX_FLAGS})
  list(REMOVE_ITEM cxx -flto)
  list(APPEND cxx -fno-lto)
  set(lines "")
  set(copies "")
  foreach(lib ${ARGN})
    get_target_property(sources ${lib} SOURCES)
    get_target_property(dir ${lib} SOURCE_DIR)
    get_target_property(calls ${lib} DOS_CALLS)
    get_target_property(defs ${lib} COMPILE_DEFINITIONS)
    set(abs "")
    foreach(s ${sources})
      if(NOT IS_ABSOLUTE ${s})
        set(s ${dir}/${s})
      endif()
      list(APPEND abs ${s})
    endforeach()
    set(asm ${DOS_ASM_FLAGS})
    if(calls STREQUAL NEAR)
      list(APPEND asm ${DOS_NEAR_FLAGS})
    endif()
    add_library(${lib}_nolto OBJECT ${abs})
    target_compile_options(${lib}_nolto PRIVATE $<$<COMPILE_LANGUAGE:CXX>:${cxx}> $<$<COMPILE_LANGUAGE:ASM>:${asm}>)
    target_include_directories(${lib}_nolto PRIVATE ${CMAKE_SOURCE_DIR})
    if(defs)
      target_compile_definitions(${lib}_nolto PRIVATE ${defs})
    endif()
    file(RELATIVE_PATH folder ${CMAKE_SOURCE_DIR} ${dir})
    string(APPEND lines "${folder} $<JOIN:$<TARGET_OBJECTS:${lib}_nolto>,\n${folder} >\n")
    list(APPEND copies ${lib}_nolto)
  endforeach()
  file(GENERATE OUTPUT ${CMAKE_BINARY_DIR}/${NAME}.txt CONTENT "${lines}")
  add_custom_target(${NAME} ALL COMMAND layercheck ${CMAKE_BINARY_DIR}/${NAME}.txt VERBATIM)
  add_dependencies(${NAME} layercheck ${copies})
endfunction()
